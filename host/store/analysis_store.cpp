/*
 * Stores each analysis as rows in SQLite and answers questions about earlier ones. `open` connects
 * a writer and a reader; after that `save` runs `write` on the writer, while the lookups run on
 * the reader, each through `guarded`, which holds that connection's mutex for the whole job. A job
 * that hits a damaged file makes `guarded` take both mutexes, set the file aside and reconnect.
 * The lookups then answer empty, while `save` tries a second time.
 */
#include "host/store/analysis_store.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "host/store/history.h"

namespace velarin::store {
namespace {

constexpr std::string_view kFile = "analyses.db";

// `sizes.folder` declares no foreign key, so the schema neither removes nor protects sizes when a
// folder row goes. The code keeps the two in step: `forgetExcluded` deletes a folder's sizes along
// with its row, and `write` drops just the folders that no size refers to.
constexpr std::string_view kSchema = R"(
CREATE TABLE roots(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);
CREATE TABLE analyses(
  id INTEGER PRIMARY KEY,
  root INTEGER NOT NULL REFERENCES roots(id) ON DELETE CASCADE,
  taken INTEGER NOT NULL,
  depth INTEGER NOT NULL,
  exclusions BLOB NOT NULL,
  tree BLOB
);
CREATE INDEX analyses_of_root ON analyses(root, taken);
CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  root INTEGER NOT NULL REFERENCES roots(id) ON DELETE CASCADE,
  path BLOB NOT NULL,
  UNIQUE(root, path)
);
CREATE TABLE sizes(
  analysis INTEGER NOT NULL REFERENCES analyses(id) ON DELETE CASCADE,
  folder INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  PRIMARY KEY(analysis, folder)
) WITHOUT ROWID;
)";

std::optional<std::int64_t> rootId(Database& db, const std::string& root) {
    Statement find = db.prepare("SELECT id FROM roots WHERE path = ?");
    find.bind(1, root);
    if (!find.step()) return std::nullopt;
    return find.integer(0);
}

std::vector<FolderSize> sizesOf(Database& db, std::int64_t analysis) {
    // The inner join leaves out any size whose folder row is gone, and the rows come in no
    // promised order.
    Statement read = db.prepare("SELECT f.path, s.bytes FROM sizes s JOIN folders f ON f.id = s.folder WHERE s.analysis = ?");
    read.bind(1, analysis);
    std::vector<FolderSize> out;
    while (read.step()) out.push_back({std::string(read.blob(0)), read.integer(1)});
    return out;
}

// Forgets the folders `excluded` names, with their history, and the other trees of the root, which may
// show them.
void forgetExcluded(Database& db, std::int64_t root, std::int64_t keep, const std::function<bool(const std::string&)>& excluded,
                    std::unordered_map<std::string, std::int64_t>& known) {
    Statement dropSizes = db.prepare("DELETE FROM sizes WHERE folder = ?");
    Statement dropFolder = db.prepare("DELETE FROM folders WHERE id = ?");
    bool any = false;
    for (auto it = known.begin(); it != known.end();) {
        if (!excluded(it->first)) {
            ++it;
            continue;
        }
        // A folder id is shared by all analyses of its root, so this removes the folder's size
        // from each of them, not just from the latest.
        dropSizes.bind(1, it->second).run();
        dropFolder.bind(1, it->second).run();
        // The id must leave `known` too: if the new analysis lists this path, `write` then inserts
        // a new row instead of using the deleted id.
        it = known.erase(it);
        any = true;
    }
    if (!any) return;
    // `keep` is the analysis being saved, whose own tree stays. The other analyses lose just their
    // tree; their rows and remaining sizes still serve the history.
    Statement dropTrees = db.prepare("UPDATE analyses SET tree = NULL WHERE root = ? AND id <> ?");
    dropTrees.bind(1, root).bind(2, keep).run();
}

}  // namespace

// Order and repeats don't matter: {"b", "a", "b"} and {"a", "b"} both give "a", NUL, "b", NUL. The
// NUL after each pattern keeps {"ab"} apart from {"a", "b"}. No patterns give an empty key.
std::string exclusionsKey(std::vector<std::string> patterns) {
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    std::string key;
    for (const std::string& p : patterns) {
        key += p;
        key += '\0';
    }
    return key;
}

std::unique_ptr<AnalysisStore> AnalysisStore::open(const std::string& folder, std::function<void(const std::string&)> notice) {
    std::unique_ptr<AnalysisStore> store(new AnalysisStore(folder, std::move(notice)));
    if (!store->connect()) return nullptr;
    return store;
}

bool AnalysisStore::connect() {
    // The members change only once a writer exists. When reconnecting fails, both connections stay
    // null and `path_` keeps its old value, so later calls of `guarded` return false at once.
    Database::Pair pair = Database::openPair(folder_, std::string(kFile), kVersion, kSchema, notice_);
    if (!pair.writer) return false;
    path_ = pair.writer->path();
    writer_ = std::move(pair.writer);
    reader_ = std::move(pair.reader);
    return true;
}

// Answers true only when `job` ran to its end. An `Error` that isn't damage leaves the connections
// as they are; other exceptions pass through to the caller. `db` refers to the member itself, so
// it is tested under the lock, after any reconnection.
template <class Job>
bool AnalysisStore::guarded(std::unique_ptr<Database>& db, std::mutex& lock, Job&& job) {
    {
        // The inner block gives this lock up before both are taken below; a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard held(lock);
        if (!db) return false;
        try {
            job(*db);
            return true;
        } catch (const Error& e) {
            if (!e.damaged()) return false;
        }
    }
    // Damaged while in use: both connections let go of it before it is moved.
    std::scoped_lock both(writeLock_, readLock_);
    // Both are null when an earlier reconnection failed, so there is no open file left to set
    // aside.
    if (!writer_ && !reader_) return false;
    writer_.reset();
    reader_.reset();
    const std::string said = setAsideDamaged(path_);
    if (notice_) notice_(said);
    connect();
    return false;
}

void AnalysisStore::write(Database& db, const Analysis& a) {
    Database::Transaction transaction(db);
    Statement addRoot = db.prepare("INSERT INTO roots(path) VALUES(?) ON CONFLICT(path) DO NOTHING");
    addRoot.bind(1, a.root).run();
    // Looked up by path because an insert that meets an existing root adds no row, and
    // last_insert_rowid would then not be this root's id.
    const std::int64_t root = *rootId(db, a.root);

    Statement addAnalysis = db.prepare("INSERT INTO analyses(root, taken, depth, exclusions, tree) VALUES(?, ?, ?, ?, ?)");
    addAnalysis.bind(1, root).bind(2, a.takenMs).bind(3, a.depth).bind(4, a.exclusions).bind(5, a.tree).run();
    Statement lastId = db.prepare("SELECT last_insert_rowid()");
    lastId.step();
    // Read before any folder is inserted, since the next insert changes last_insert_rowid.
    const std::int64_t analysis = lastId.integer(0);
    // A newer tree serves every request an older, shallower one made with the same exclusions could.
    Statement superseded = db.prepare(
        "UPDATE analyses SET tree = NULL WHERE root = ? AND id <> ? AND depth <= ? AND exclusions = ? AND tree IS NOT NULL");
    // With the same exclusions, saving depth 3 clears older trees of depth 3 and 2 but leaves one
    // of depth 5, which `latestTree` still needs for a request of depth 4.
    superseded.bind(1, root).bind(2, analysis).bind(3, a.depth).bind(4, a.exclusions).run();

    // Each folder's path is stored once per analysed folder; each analysis holds numbers only.
    std::unordered_map<std::string, std::int64_t> known;
    Statement listFolders = db.prepare("SELECT id, path FROM folders WHERE root = ?");
    listFolders.bind(1, root);
    while (listFolders.step()) known.emplace(std::string(listFolders.blob(1)), listFolders.integer(0));
    // Has to come after the new analysis has its id, which is the one to keep, and before its
    // sizes are added, since sizes are deleted by folder across all analyses.
    if (a.forgetFolder) forgetExcluded(db, root, analysis, a.forgetFolder, known);
    Statement addFolder = db.prepare("INSERT INTO folders(root, path) VALUES(?, ?)");
    // If a path occurs twice in `a.folders`, the later size replaces the earlier one.
    Statement addSize = db.prepare("INSERT OR REPLACE INTO sizes(analysis, folder, bytes) VALUES(?, ?, ?)");
    for (const FolderSize& f : a.folders) {
        // The 0 is a placeholder: for a path not yet known, the real id is filled in after the
        // insert below.
        auto [at, fresh] = known.emplace(f.path, 0);
        if (fresh) {
            addFolder.bind(1, root).bind(2, f.path).run();
            lastId.reset();
            lastId.step();
            at->second = lastId.integer(0);
            lastId.reset();
        }
        addSize.bind(1, analysis).bind(2, at->second).bind(3, f.bytes).run();
    }

    std::vector<Taken> taken;
    // The analysis just inserted is in this list as well.
    Statement listAnalyses = db.prepare("SELECT id, taken FROM analyses WHERE root = ?");
    listAnalyses.bind(1, root);
    while (listAnalyses.step()) taken.push_back({listAnalyses.integer(0), listAnalyses.integer(1)});
    const std::vector<std::int64_t> forget = analysesToForget(std::move(taken), a.takenMs);
    if (!forget.empty()) {
        Statement drop = db.prepare("DELETE FROM analyses WHERE id = ?");
        for (std::int64_t id : forget) drop.bind(1, id).run();
        // Relies on the cascade having removed the sizes of the dropped analyses; a folder stays
        // while any remaining analysis has a size for it.
        Statement orphans = db.prepare(
            "DELETE FROM folders WHERE root = ? AND NOT EXISTS (SELECT 1 FROM sizes s WHERE s.folder = folders.id)");
        orphans.bind(1, root).run();
    }
    transaction.commit();
    // The space of the trees a newer one replaced is used again by the next; what is more than a quarter
    // of the file goes back to the system (moving pages costs writes, so not every time).
    Statement pages = db.prepare("SELECT freelist_count, page_count FROM pragma_freelist_count, pragma_page_count");
    // Multiplying avoids the rounding of a division: of 1000 pages, 251 free ones give 1004 and
    // start the vacuum, 250 give exactly 1000 and don't.
    if (pages.step() && pages.integer(0) * 4 > pages.integer(1)) {
        pages.reset();
        db.exec("PRAGMA incremental_vacuum");
    }
}

bool AnalysisStore::save(const Analysis& analysis) {
    // The second attempt is for a file found damaged in the first: `guarded` has by then connected
    // to a new one, and the analysis is written there.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (guarded(writer_, writeLock_, [&](Database& db) { write(db, analysis); })) return true;
    return false;
}

// An empty answer can mean no match or a failed read; the result of `guarded` is not passed on. A
// deeper tree than asked for may come back, so the caller gets its depth too.
std::optional<SavedTree> AnalysisStore::latestTree(const std::string& root, std::int64_t depth, const std::string& exclusions) {
    std::optional<SavedTree> out;
    guarded(reader_, readLock_, [&](Database& db) {
        Statement find = db.prepare(
            "SELECT a.taken, a.depth, a.tree FROM analyses a JOIN roots r ON r.id = a.root "
            "WHERE r.path = ? AND a.depth >= ? AND a.exclusions = ? AND a.tree IS NOT NULL "
            "ORDER BY a.taken DESC, a.id DESC LIMIT 1");
        find.bind(1, root).bind(2, depth).bind(3, exclusions);
        if (find.step()) out = SavedTree{find.integer(0), find.integer(1), std::string(find.blob(2))};
    });
    return out;
}

std::optional<EarlierAnalysis> AnalysisStore::earlier(const std::string& root, const std::string& exclusions,
                                                      std::int64_t atOrBeforeMs) {
    std::optional<EarlierAnalysis> out;
    guarded(reader_, readLock_, [&](Database& db) {
        // Depth is not compared, so the result may be shallower or deeper than the caller's own
        // analysis. Of two taken at the same millisecond, the one with the higher id wins.
        Statement find = db.prepare(
            "SELECT a.id, a.taken, a.depth FROM analyses a JOIN roots r ON r.id = a.root "
            "WHERE r.path = ? AND a.exclusions = ? AND a.taken <= ? ORDER BY a.taken DESC, a.id DESC LIMIT 1");
        find.bind(1, root).bind(2, exclusions).bind(3, atOrBeforeMs);
        if (!find.step()) return;
        EarlierAnalysis found{find.integer(1), find.integer(2), {}};
        found.folders = sizesOf(db, find.integer(0));
        // Set only after all sizes are read, so an error midway leaves the answer empty rather
        // than partial.
        out = std::move(found);
    });
    return out;
}

std::vector<std::int64_t> AnalysisStore::history(const std::string& root) {
    std::vector<std::int64_t> out;
    guarded(reader_, readLock_, [&](Database& db) {
        // Covers all depths and exclusions, including analyses whose tree has been cleared.
        Statement list = db.prepare(
            "SELECT a.taken FROM analyses a JOIN roots r ON r.id = a.root WHERE r.path = ? ORDER BY a.taken DESC, a.id DESC");
        list.bind(1, root);
        while (list.step()) out.push_back(list.integer(0));
    });
    return out;
}

}  // namespace velarin::store
