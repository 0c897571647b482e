#include "host/scan/sizes.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/scan/walker.h"

namespace velarin::scan {

std::int64_t sizeOf(const std::string& path, const std::function<bool()>& cancelled) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;  // links, devices, sockets

    std::int64_t sum = 0;
    Walker walker({.cancelled = cancelled});
    walker.walk(path, [&sum](WalkEntry& entry) {
        if (entry.type() == EntryType::File) sum += entry.fileSize();
        return Walker::Step::Continue;
    });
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
