/*
 * Keeps file digests in SQLite between scans and answers lookups from them. find reads through its
 * own connection and notes rows not yet used today; remember only appends to a list in memory.
 * flush takes both lists and writes them in one transaction on the other connection, then trims
 * the table. readLock_ guards the lists and the reader, writeLock_ the writer, and replacing the
 * connections after damage needs both.
 */
#include "host/store/hash_cache.h"

#include <chrono>
#include <cstring>

namespace velarin::store {
namespace {

constexpr std::string_view kFile = "hashes.db";

// The index on used lets the trim in flush find the oldest rows without sorting the whole table.
constexpr std::string_view kSchema = R"(
CREATE TABLE digests(
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  size INTEGER NOT NULL,
  changed INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  partial BLOB,
  whole BLOB,
  used INTEGER NOT NULL,
  PRIMARY KEY(device, inode)
) WITHOUT ROWID;
CREATE INDEX digests_by_use ON digests(used);
)";

std::int64_t daysSinceEpoch() {
    using namespace std::chrono;
    // Whole days in UTC, rounded down: 47 hours since the epoch give day 1, 48 give day 2.
    return duration_cast<hours>(system_clock::now().time_since_epoch()).count() / 24;
}

std::string_view bytesOf(const ContentDigest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

bool readDigest(std::string_view blob, ContentDigest& out) {
    // A blob of another length counts as no digest, which also keeps the copy below within both
    // buffers.
    if (blob.size() != out.size()) return false;
    std::memcpy(out.data(), blob.data(), out.size());
    return true;
}

}  // namespace

std::unique_ptr<HashCache> HashCache::open(const std::string& folder, std::function<void(const std::string&)> notice,
                                           std::int64_t limit) {
    std::unique_ptr<HashCache> cache(new HashCache(folder, std::move(notice), limit));
    cache->today_ = daysSinceEpoch;
    if (!cache->connect()) return nullptr;
    return cache;
}

bool HashCache::connect() {
    // The statement belongs to the old reader, so it goes first. If opening then fails, the null
    // lookup_ makes find answer nothing.
    lookup_.reset();
    Database::Pair pair = Database::openPair(folder_, std::string(kFile), kVersion, kSchema, notice_);
    if (!pair.writer) return false;
    path_ = pair.writer->path();
    writer_ = std::move(pair.writer);
    reader_ = std::move(pair.reader);
    lookup_ = std::make_unique<Statement>(
        reader_->prepare("SELECT size, changed, modified, partial, whole, used FROM digests WHERE device = ? AND inode = ?"));
    return true;
}

// Called holding both locks.
void HashCache::recover(const Error& e) {
    // Other errors, such as a busy file, leave the connections in place; the caller just reports a
    // miss or a failed flush.
    if (!e.damaged()) return;
    // The statement goes before its connection, and both connections before the rename, so that
    // nothing here still holds the old file when a new one takes its name.
    lookup_.reset();
    reader_.reset();
    writer_.reset();
    const std::string said = setAsideDamaged(path_);
    if (notice_) notice_(said);
    connect();
}

std::optional<DigestCache::Known> HashCache::find(const protocol::FileIdentity& id, std::int64_t size) {
    std::unique_lock lock(readLock_);
    if (!lookup_) return std::nullopt;
    try {
        Statement& q = *lookup_;
        q.bind(1, id.device).bind(2, id.inode);
        std::optional<Known> out;
        // The inode alone is not enough: a file rewritten in place keeps it, but its times or size
        // differ and the row is passed over.
        if (q.step() && q.integer(0) == size && q.integer(1) == id.changedNs && q.integer(2) == id.modifiedNs) {
            Known known;
            ContentDigest read{};
            if (!q.isNull(3) && readDigest(q.blob(3), read)) known.partial = read;
            if (!q.isNull(4) && readDigest(q.blob(4), read)) known.full = read;
            if (known.partial || known.full) {
                // A row last used on day 100 and found on day 101 is queued here; once flushed it
                // carries 101, and further finds that day queue nothing.
                if (q.integer(5) < today_()) used_.emplace_back(id.device, id.inode);
                out = known;
            }
        }
        // Ends the read, so that the reader does not hold an old snapshot of the database between
        // lookups.
        q.reset();
        return out;
    } catch (const Error& e) {
        // The single lock is given up before both are taken together. Waiting for writeLock_ while
        // holding readLock_ could deadlock with a thread that holds them the other way round.
        lock.unlock();
        std::scoped_lock both(writeLock_, readLock_);
        recover(e);
        return std::nullopt;
    }
}

void HashCache::remember(const protocol::FileIdentity& id, std::int64_t size, const Known& known) {
    bool full = false;
    {
        std::lock_guard lock(readLock_);
        learnt_.push_back({id, size, known});
        // True at 65536 waiting entries, again at 131072 and so on, so a flush that lags is asked
        // for again.
        full = learnt_.size() % kBatch == 0;
    }
    // Called after the lock is released, since flush takes readLock_ itself and a callback that
    // ran it directly would otherwise block.
    if (full && batchReady_) batchReady_();
}

bool HashCache::flush() {
    std::vector<Entry> learnt;
    std::vector<std::pair<std::int64_t, std::int64_t>> used;
    {
        std::lock_guard lock(readLock_);
        // Swapping keeps readLock_ for a moment only, so a scan can go on finding and remembering
        // during the slow write.
        learnt.swap(learnt_);
        used.swap(used_);
    }
    if (learnt.empty() && used.empty()) return true;
    std::unique_lock lock(writeLock_);
    if (!writer_) return false;
    try {
        const std::int64_t today = today_();
        Database::Transaction transaction(*writer_);
        // A digest learnt again of the same status keeps the other one known from before; another status
        // replaces both.
        Statement put = writer_->prepare(
            "INSERT INTO digests(device, inode, size, changed, modified, partial, whole, used) VALUES(?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(device, inode) DO UPDATE SET "
            "partial = CASE WHEN size = excluded.size AND changed = excluded.changed AND modified = excluded.modified "
            "THEN coalesce(excluded.partial, partial) ELSE excluded.partial END, "
            "whole = CASE WHEN size = excluded.size AND changed = excluded.changed AND modified = excluded.modified "
            "THEN coalesce(excluded.whole, whole) ELSE excluded.whole END, "
            "size = excluded.size, changed = excluded.changed, modified = excluded.modified, used = excluded.used");
        // In the order learnt, a later entry meets the row of an earlier one: a partial digest
        // followed by a whole one of the same status leaves both in the row.
        for (const Entry& e : learnt) {
            put.bind(1, e.id.device).bind(2, e.id.inode).bind(3, e.size).bind(4, e.id.changedNs).bind(5, e.id.modifiedNs);
            // Bound values survive the reset in run, so a missing digest must be bound as NULL;
            // otherwise the previous file's digest would be stored for this one.
            if (e.known.partial) put.bind(6, bytesOf(*e.known.partial));
            else put.bindNull(6);
            if (e.known.full) put.bind(7, bytesOf(*e.known.full));
            else put.bindNull(7);
            put.bind(8, today);
            put.run();
        }
        Statement touch = writer_->prepare("UPDATE digests SET used = ? WHERE device = ? AND inode = ?");
        for (const auto& [device, inode] : used) touch.bind(1, today).bind(2, device).bind(3, inode).run();
        Statement count = writer_->prepare("SELECT count(*) FROM digests");
        count.step();
        // With 2,000,005 rows and a limit of 2,000,000 this is 5, and the five rows with the
        // lowest day of use go.
        const std::int64_t over = count.integer(0) - limit_;
        count.reset();
        if (over > 0) {
            Statement trim = writer_->prepare(
                "DELETE FROM digests WHERE (device, inode) IN (SELECT device, inode FROM digests ORDER BY used LIMIT ?)");
            trim.bind(1, over).run();
        }
        transaction.commit();
        // Gives the pages freed by the trim back to the file system, which relies on the
        // auto_vacuum mode set in connect before the tables were made.
        if (over > 0) writer_->exec("PRAGMA incremental_vacuum");
        return true;
    } catch (const Error& e) {
        lock.unlock();
        std::scoped_lock both(writeLock_, readLock_);
        recover(e);
        return false;
    }
}

// Counts the rows already written; entries still waiting for a flush are not among them.
std::int64_t HashCache::entries() {
    std::lock_guard lock(readLock_);
    if (!reader_) return 0;
    try {
        Statement count = reader_->prepare("SELECT count(*) FROM digests");
        return count.step() ? count.integer(0) : 0;
    } catch (const Error&) {
        return 0;
    }
}

}  // namespace velarin::store
