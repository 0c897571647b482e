#include "host/scan/sizes.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "host/scan/walker.h"

namespace velarin::scan {

std::int64_t sizeOf(const std::string& path, const std::function<bool()>& cancelled) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;  // links, devices, sockets

    // One running total per thread, each on its own cache line.
    struct alignas(64) Tally {
        std::int64_t bytes = 0;
    };
    const int threads = Walker::defaultThreads();
    std::vector<Tally> tallies(static_cast<std::size_t>(threads));
    Walker walker({.cancelled = cancelled, .threads = threads});
    walker.walk(path, [&tallies](WalkEntry& entry) {
        if (entry.type() == EntryType::File) tallies[static_cast<std::size_t>(entry.worker())].bytes += entry.fileSize();
        return Walker::Step::Continue;
    });
    std::int64_t sum = 0;
    for (const Tally& t : tallies) sum += t.bytes;
    return sum;
}

const std::set<std::string, std::less<>>& skippedDirNames() {
    static const std::set<std::string, std::less<>> names = {
        ".git",   "node_modules", ".Trash",     "Library",   ".cache",  ".npm",     ".gradle",
        ".pub-cache", ".cocoapods", ".cargo",   ".rustup",   ".vscode", ".android",
    };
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
