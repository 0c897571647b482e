/*
 * Compares two lists of folder sizes through a map of the earlier one: each folder of the later
 * list takes its entry out, so what remains in the map has gone.
 */
#include "host/store/changes.h"

#include <algorithm>
#include <unordered_map>

namespace velarin::store {
namespace {

std::int64_t levelOf(const std::string& path) {
    if (path.empty()) return 0;
    // Slashes plus one: "a/b" holds one slash and is level 2. The empty path is level 0.
    return 1 + static_cast<std::int64_t>(std::count(path.begin(), path.end(), '/'));
}

std::int64_t magnitude(std::int64_t change) { return change < 0 ? -change : change; }

}  // namespace

std::vector<FolderChange> changesBetween(const std::vector<FolderSize>& before, const std::vector<FolderSize>& after,
                                         std::int64_t depth) {
    std::unordered_map<std::string, std::int64_t> was;
    for (const FolderSize& f : before)
        if (levelOf(f.path) <= depth) was.emplace(f.path, f.bytes);
    std::vector<FolderChange> changes;
    for (const FolderSize& f : after) {
        if (levelOf(f.path) > depth) continue;
        const auto found = was.find(f.path);
        const std::int64_t earlier = found != was.end() ? found->second : 0;
        if (found != was.end()) was.erase(found);
        if (earlier != f.bytes) changes.push_back({f.path, earlier, f.bytes});
    }
    for (const auto& [path, bytes] : was)
        if (bytes != 0) changes.push_back({path, bytes, 0});
    std::sort(changes.begin(), changes.end(), [](const FolderChange& a, const FolderChange& b) {
        const std::int64_t ma = magnitude(a.change()), mb = magnitude(b.change());
        // The path decides ties, as the map yields its entries in no fixed order: changes of -700
        // and 700 tie, and both go before 500.
        return ma != mb ? ma > mb : a.path < b.path;
    });
    return changes;
}

}  // namespace velarin::store
