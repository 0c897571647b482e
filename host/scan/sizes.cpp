/*
 * Measures the disk space of a file or folder, and supplies the skipped folder names and the size
 * sort that scans use. A folder is measured by a walk on several threads, each adding to its own
 * tally without a lock. The tallies are joined once the walk has returned and its helper threads
 * have ended.
 */
#include "host/scan/sizes.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "host/scan/scan_report.h"
#include "host/scan/walker.h"
#include "protocol/built_in_skips.h"

namespace velarin::scan {

// Equal identities hash alike, as the map requires. The multiplication spreads neighbouring inode
// numbers, and mixing in the device helps to separate equal inodes on different devices.
std::size_t FileIdHash::operator()(const FileId& id) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(id.device));
}

std::int64_t sizeOf(const std::string& path, const std::function<bool()>& cancelled, Unreadable* unreadable,
                    const std::shared_ptr<const Exclusions>& exclude, std::int64_t* excluded) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return allocatedBytes(st);
    if (!S_ISDIR(st.st_mode)) return 0;  // links, devices, sockets

    // One running total per thread, each on its own cache line. A file with several links is set aside
    // under its identity, so that it counts once however many of its names lie below.
    struct alignas(64) Tally {
        std::int64_t bytes = 0;
        std::unordered_map<FileId, std::int64_t, FileIdHash> linked;
    };
    const int threads = Walker::defaultThreads();
    std::vector<Tally> tallies(static_cast<std::size_t>(threads));
    Walker walker({.exclude = exclude, .cancelled = cancelled, .threads = threads});
    walker.walk(path, [&tallies](WalkEntry& entry) {
        if (entry.type() != EntryType::File) return Walker::Step::Continue;
        const struct stat* s = entry.stat();
        // The attributes are checked again because the entry may have been replaced since it was
        // listed.
        if (s == nullptr || !S_ISREG(s->st_mode)) return Walker::Step::Continue;
        Tally& mine = tallies[static_cast<std::size_t>(entry.worker())];
        // emplace keeps the first entry, so further names met by this thread add nothing.
        if (s->st_nlink > 1) mine.linked.emplace(FileId{s->st_dev, s->st_ino}, allocatedBytes(*s));
        else mine.bytes += allocatedBytes(*s);
        return Walker::Step::Continue;
    });
    if (unreadable != nullptr) unreadable->merge(walker.unreadable());
    if (excluded != nullptr) *excluded += walker.excluded();
    std::int64_t sum = 0;
    std::unordered_map<FileId, std::int64_t, FileIdHash> linked;
    for (Tally& t : tallies) {
        sum += t.bytes;
        // Two threads may each have met a name of the same file. If both hold it with 8192 bytes,
        // merge takes the first and leaves the second behind, so 8192 is added once.
        linked.merge(t.linked);
    }
    for (const auto& [id, bytes] : linked) sum += bytes;
    return sum;
}

// Built on first use and not changed afterwards, so walking threads can look names up
// concurrently.
const std::set<std::string, std::less<>>& skippedDirNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (const protocol::BuiltInSkip& skip : protocol::kBuiltInSkips)
            if (skip.kind == protocol::BuiltInSkip::Kind::name && (skip.scans & protocol::skip::dupes) != 0)
                out.emplace(skip.pattern);
        return out;
    }();
    return names;
}

void sortBySizeDescending(wire::List& maps, std::string_view key) {
    auto sizeOfItem = [key](const wire::Value& item) -> std::int64_t {
        const wire::Value* v = item.find(key);
        const std::int64_t* i = v ? v->asInt() : nullptr;
        return i ? *i : 0;
    };
    std::stable_sort(maps.begin(), maps.end(),
                     [&](const wire::Value& a, const wire::Value& b) { return sizeOfItem(a) > sizeOfItem(b); });
}

}  // namespace velarin::scan
