/*
 * Keeps disk analyses and digests in two stores that are opened on demand, and answers later
 * questions from them. A saved tree is encoded, compressed and written on the background writer;
 * reading it back undoes those steps, adds the date and, if it was saved deeper than asked, cuts
 * it. Size changes come from comparing the folder sizes saved beside a tree with those of a fresh
 * report. The opening methods hold lock_ only while they look up or open a store and hand out bare
 * pointers, so whatever closes a store has to drain the writer first.
 */
#include "host/process/remembered.h"

#include <unistd.h>

#include <QByteArray>
#include <QSettings>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "host/platform/paths.h"
#include "host/scan/exclusions.h"
#include "host/store/changes.h"
#include "host/store/store_folders.h"
#include "protocol/names.h"
#include "settings/stored_exclusions.h"
#include "wire/standard_codec.h"

namespace velarin {
namespace {

// Wall clock time, since these stamps are stored and compared with those of later runs.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Levels below `depth` are cut: what an analysis that deep would have answered.
void cutBelow(wire::Value& node, std::int64_t depth) {
    wire::Map* map = node.asMap();
    if (map == nullptr) return;
    auto children = map->find(std::string(protocol::key::children));
    if (children == map->end()) return;
    // The node keeps its own size and counts; only its list is emptied. With depth 1 the root's
    // children stay and each of theirs becomes an empty list.
    if (depth <= 0) {
        children->second = wire::List{};
        return;
    }
    if (wire::List* list = children->second.asList())
        for (wire::Value& child : *list) cutBelow(child, depth - 1);
}

// The encoded map `tree` with "analysed" added as its first key; nothing when it is not a map.
std::optional<wire::Value> withDate(const std::string& tree, std::int64_t analysed) {
    // The first byte of an encoded empty map serves as the map tag, so the tag's value is not
    // repeated here.
    const wire::Bytes emptyMap = wire::StandardCodec::encode(wire::Value(wire::Map{}));
    if (tree.empty() || static_cast<std::uint8_t>(tree[0]) != emptyMap[0]) return std::nullopt;
    std::uint64_t count = 0;
    std::size_t at = 1;
    // The entry count is read seven bits at a time, lowest first, until a byte without the high
    // bit: 0xAC 0x02 gives 44 + (2 << 7) = 300. Afterwards `at` stands on the first entry. The
    // shift limit stops a damaged count after ten bytes.
    for (int shift = 0; at < tree.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(tree[at++]);
        count |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) break;
    }
    wire::StandardCodec::Builder head(32);
    // Announces one entry more than the tree has but writes only that one; the remaining entries
    // are the tree's own bytes, appended below without decoding.
    head.beginMap(static_cast<std::size_t>(count + 1));
    head.key(protocol::key::analysed);
    head.integer(analysed);
    wire::Value built = std::move(head).finish();
    const wire::Encoded* encoded = built.asEncoded();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    bytes->reserve(encoded->bytes->size() + tree.size() - at);
    bytes->insert(bytes->end(), encoded->bytes->begin(), encoded->bytes->end());
    bytes->insert(bytes->end(), tree.begin() + static_cast<std::ptrdiff_t>(at), tree.end());
    return wire::Value(wire::Encoded{std::move(bytes)});
}

// Root "/" and "usr" give "/usr", not "//usr"; an empty `below` is the root itself.
std::string joined(const std::string& root, const std::string& below) {
    if (below.empty()) return root;
    return root == "/" ? "/" + below : root + "/" + below;
}

// Whether a folder below `root` lies in what the Settings exclude now: what the user excluded is not
// kept from before either. Exclusions given to one command only (--exclude) forget nothing.
std::function<bool(const std::string&)> excludedInSettings(const std::string& root) {
    // With no saved patterns, or patterns that do not parse, the answer is an empty function,
    // which must be tested before it is called.
    std::vector<std::string> patterns = settings::savedExclusions().value_or(std::vector<std::string>{});
    if (patterns.empty()) return {};
    auto parsed = scan::Exclusions::parse(patterns);
    if (!std::holds_alternative<scan::Exclusions>(parsed)) return {};
    // Shared because std::function has to be copyable: copies use one parsed set, which lives as
    // long as the last of them.
    auto exclusions = std::make_shared<const scan::Exclusions>(std::move(std::get<scan::Exclusions>(parsed)));
    return [exclusions, root](const std::string& below) {
        // The folder, or one above it.
        for (std::size_t end = below.find('/');; end = below.find('/', end + 1)) {
            // For "a/b/c" this tests "a", "a/b", then the whole path, as substr with npos takes
            // everything.
            const std::string part = below.substr(0, end);
            if (exclusions->excludes(joined(root, part), platform::lastPathComponent(part))) return true;
            if (end == std::string::npos) return false;
        }
    };
}

}  // namespace

Remembered::Remembered(std::string home, std::function<bool()> enabled)
    : home_(std::move(home)), enabled_(std::move(enabled)) {}

Remembered::~Remembered() = default;

// Has a lock of its own because the stores are given this as their callback while lock_ is held;
// taking lock_ here could deadlock.
void Remembered::notice(const std::string& line) {
    std::lock_guard lock(noticeLock_);
    if (std::find(said_.begin(), said_.end(), line) != said_.end()) return;
    said_.push_back(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Answers a borrowed pointer, or null when there is nothing to read or the store did not open. A
// null result is not remembered, so the next call tries again.
store::AnalysisStore* Remembered::analyses(bool create) {
    std::lock_guard lock(lock_);
    if (!analyses_) {
        const std::string folder = store::stateFolder(home_);
        // Reading what was never saved makes nothing.
        if (!create && ::access((folder + "/analyses.db").c_str(), F_OK) != 0) return nullptr;
        analyses_ = store::AnalysisStore::open(folder, [this](const std::string& line) { notice(line); });
    }
    return analyses_.get();
}

std::vector<store::FolderSize> Remembered::folderSizes(const scan::DiskUsageReport& report) {
    using Folder = scan::DiskUsageReport::Folder;
    std::vector<const Folder*> all;
    for (const auto& part : report.folders)
        for (const Folder& f : part) all.push_back(&f);
    // Parents must come before their children, because each path is built from the parent's,
    // looked up in `paths`.
    std::sort(all.begin(), all.end(), [](const Folder* a, const Folder* b) { return a->level < b->level; });
    std::unordered_map<const Folder*, std::string> paths;
    paths.emplace(report.root.get(), std::string());
    std::vector<store::FolderSize> out{{"", report.root->size}};
    for (const Folder* f : all) {
        const auto parent = paths.find(f->parent);
        // Without a path for its parent a folder cannot be named; it gets no path either, so
        // everything below it is left out too.
        if (parent == paths.end()) continue;
        std::string path = parent->second.empty() ? f->name : parent->second + "/" + f->name;
        // The path is copied here and moved into `paths` only afterwards; the other order would
        // list an empty name.
        if (f->fileCount > 0 || f->incomplete) out.push_back({path, f->size});
        paths.emplace(f, std::move(path));
    }
    return out;
}

void Remembered::keep(std::shared_ptr<const scan::DiskUsageReport> report, std::int64_t depth,
                      const std::vector<std::string>& exclude) {
    if (report->cancelled || !enabled_()) return;
    // Taken before queueing, so time spent waiting for the writer does not shift the analysis's
    // date.
    const std::int64_t taken = nowMs();
    // The task outlives this call: it shares ownership of the report and carries the finished key
    // instead of a reference to `exclude`.
    writer_.post([this, report = std::move(report), depth, exclusions = store::exclusionsKey(exclude), taken] {
        store::AnalysisStore* store = analyses(true);
        if (store == nullptr) return;
        std::string tree;
        {
            // The inner block frees the uncompressed answer and the packed copy before the folder
            // sizes are gathered and saved.
            const wire::Value answer = scan::diskUsageAnswer(*report);
            const wire::Encoded* encoded = answer.asEncoded();
            if (encoded == nullptr || !encoded->bytes) return;
            // Its keys repeat on every node: compressed, the answer of a million files takes a tenth of
            // its size, and writing it costs as much less.
            const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(encoded->bytes->data()),
                                                static_cast<qsizetype>(encoded->bytes->size()), 1);
            tree.assign(packed.constData(), static_cast<std::size_t>(packed.size()));
        }
        // The depth is capped as the measuring capped it, so the stored number is how deep the
        // tree really goes. The Settings' exclusions are read now, on the writer thread, not when
        // the task was queued.
        store::Analysis analysis{report->rootPath, std::min(depth, scan::kMaxTreeDepth), exclusions, taken,
                                 std::move(tree), folderSizes(*report), excludedInSettings(report->rootPath)};
        if (!store->save(analysis)) notice("velarin: the analysis of " + report->rootPath + " could not be saved");
    });
}

wire::Value Remembered::savedTree(const std::string& path, std::int64_t depth, const std::vector<std::string>& exclude) {
    const wire::Value none = wire::Map{{std::string(protocol::key::analysed), 0}};
    if (!enabled_()) return none;
    store::AnalysisStore* store = analyses(false);
    if (store == nullptr) return none;
    // A request beyond the cap is brought down to it, or it would never match a tree saved at the
    // cap.
    const std::int64_t asked = std::clamp<std::int64_t>(depth, 0, scan::kMaxTreeDepth);
    // Analyses are saved under the resolved root, so the path asked for is resolved the same way
    // before the lookup.
    std::optional<store::SavedTree> saved = store->latestTree(platform::resolvedPath(path), asked, store::exclusionsKey(exclude));
    if (!saved) return none;
    const std::int64_t analysed = saved->takenMs / 1000;
    // Damaged data unpacks to an empty array, which withDate refuses, so the answer is then
    // `none`.
    const QByteArray unpacked = qUncompress(reinterpret_cast<const uchar*>(saved->tree.data()),
                                            static_cast<qsizetype>(saved->tree.size()));
    saved->tree.assign(unpacked.constData(), static_cast<std::size_t>(unpacked.size()));
    if (saved->depth == asked) {
        // As it was answered, with the date put first ("analysed" sorts before every key of the root):
        // a tree of tens of thousands of folders goes out as the bytes it was saved as, and the channel
        // checks them as it checks any answer.
        if (std::optional<wire::Value> dated = withDate(saved->tree, analysed)) return *dated;
        return none;
    }
    // A tree saved deeper than asked, say 5 levels for a request of 3, has to be decoded to be
    // cut.
    wire::Value tree;
    try {
        tree = wire::StandardCodec::decode(wire::Bytes(saved->tree.begin(), saved->tree.end()));
    } catch (const wire::DecodeError&) {
        return none;  // not what this version wrote: as if nothing were saved
    }
    wire::Map* root = tree.asMap();
    if (root == nullptr) return none;
    // Only the value under "children" is replaced, so `root` still points at the same map
    // afterwards.
    cutBelow(tree, asked);
    (*root)[std::string(protocol::key::analysed)] = analysed;
    return tree;
}

protocol::DiskChanges Remembered::changesSince(const scan::DiskUsageReport& report, std::int64_t depth,
                                               const std::vector<std::string>& exclude, std::int64_t sinceSeconds) {
    protocol::DiskChanges out;
    // Set before the early returns, so a cancelled scan is reported even when there is nothing to
    // compare with.
    out.cancelled = report.cancelled;
    if (!enabled_()) return out;
    writer_.drain();  // an analysis saved a moment ago counts
    store::AnalysisStore* store = analyses(false);
    if (store == nullptr) return out;
    const std::int64_t before = sinceSeconds > 0 ? sinceSeconds * 1000 : nowMs();
    std::optional<store::EarlierAnalysis> earlier = store->earlier(report.rootPath, store::exclusionsKey(exclude), before);
    if (!earlier) return out;
    out.since = earlier->takenMs / 1000;
    // Compares only levels both analyses have: with 6 now and 3 then, folders below level 3 would
    // have no earlier size to set against.
    const std::int64_t levels = std::min({depth, earlier->depth, scan::kMaxTreeDepth});
    for (const store::FolderChange& c : store::changesBetween(earlier->folders, folderSizes(report), levels))
        out.changes.push_back({joined(report.rootPath, c.path), c.before, c.after});
    return out;
}

DigestCache* Remembered::digests() {
    if (!enabled_()) return nullptr;
    std::lock_guard lock(lock_);
    if (!digests_) {
        digests_ = store::HashCache::open(store::cacheFolder(home_), [this](const std::string& line) { notice(line); });
        if (digests_) digests_->onBatch([this] { finishDigests(); });
    }
    return digests_.get();
}

// The lock covers only fetching the pointer; flushing happens on the writer. The task holds a bare
// pointer, so the cache must outlive it: forget drains before resetting, and writer_ is destroyed
// before digests_.
void Remembered::finishDigests() {
    store::HashCache* cache = nullptr;
    {
        std::lock_guard lock(lock_);
        cache = digests_.get();
    }
    if (cache == nullptr) return;
    writer_.post([this, cache] {
        if (!cache->flush()) notice("velarin: the duplicates' digests could not be saved");
    });
}

void Remembered::forget() {
    // Must come before taking lock_: a queued save calls analyses, which takes that lock, so
    // draining while holding it would never end.
    writer_.drain();
    std::lock_guard lock(lock_);
    // Both stores are closed before their files are unlinked.
    analyses_.reset();
    digests_.reset();
    // The files set aside as damaged or newer hold what was remembered too.
    const std::pair<std::string, std::string> files[] = {{store::stateFolder(home_), "analyses.db"},
                                                         {store::cacheFolder(home_), "hashes.db"}};
    for (const auto& [folder, name] : files) {
        // A folder that does not exist sets `ec` and yields no entries instead of throwing.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().filename().string().starts_with(name)) ::unlink(entry.path().c_str());
    }
}

bool rememberAnalysesSetting() {
    const QSettings settings(QStringLiteral("Velarin"), QStringLiteral("Velarin"));
    return settings.value(QStringLiteral("rememberAnalyses"), true).toBool();
}

}  // namespace velarin
