#include "app/core/stores/disk_tree.h"

#include <algorithm>

namespace velarin::app {
namespace {

// Drops the removed nodes below `node`; answers the bytes and files that went with them.
std::pair<std::int64_t, std::int64_t> prune(DiskNode& node, const std::unordered_set<std::string>& removed) {
    std::int64_t bytes = 0, files = 0;
    for (auto child = node.children.begin(); child != node.children.end();) {
        if (!child->isOther && !child->path.empty() && removed.contains(child->path)) {
            bytes += child->size;
            files += child->files;
            child = node.children.erase(child);
            continue;
        }
        const bool hadChildren = !child->children.empty();
        const auto [b, f] = prune(*child, removed);
        bytes += b;
        files += f;
        // A folder emptied by the delete is left out, as the analysis leaves out empty folders.
        if (hadChildren && child->children.empty() && child->files == 0) child = node.children.erase(child);
        else ++child;
    }
    node.size = std::max<std::int64_t>(0, node.size - bytes);
    node.files = std::max<std::int64_t>(0, node.files - files);
    return {bytes, files};
}

}  // namespace

DiskNode withoutPaths(const DiskNode& root, const std::unordered_set<std::string>& removed) {
    DiskNode copy = root;
    if (!removed.empty()) prune(copy, removed);
    return copy;
}

}  // namespace velarin::app
