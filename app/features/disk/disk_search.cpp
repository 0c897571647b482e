#include "app/features/disk/disk_search.h"

#include <deque>

namespace velarin::app {

std::vector<std::vector<const DiskNode*>> findInTree(const DiskNode& root, const QString& query, std::size_t limit) {
    std::vector<std::vector<const DiskNode*>> found;
    const QString needle = query.trimmed();
    if (needle.isEmpty()) return found;
    // Level by level, so a folder named like the query comes before the files deep inside it.
    std::deque<std::vector<const DiskNode*>> queue{{&root}};
    while (!queue.empty() && found.size() < limit) {
        std::vector<const DiskNode*> chain = std::move(queue.front());
        queue.pop_front();
        for (const DiskNode& child : chain.back()->children) {
            if (child.isOther) continue;
            std::vector<const DiskNode*> next = chain;
            next.push_back(&child);
            if (QString::fromStdString(child.name).contains(needle, Qt::CaseInsensitive)) {
                found.push_back(next);
                if (found.size() >= limit) break;
            }
            if (!child.children.empty()) queue.push_back(std::move(next));
        }
    }
    return found;
}

std::vector<const DiskNode*> chainTo(const DiskNode& root, const std::string& path) {
    std::vector<const DiskNode*> chain{&root};
    if (root.path == path) return chain;
    for (;;) {
        const DiskNode* next = nullptr;
        for (const DiskNode& child : chain.back()->children) {
            if (child.isOther || child.path.empty()) continue;
            // A child's path is its folder's path and its name: only one of them can lead to `path`.
            if (child.path == path || (path.size() > child.path.size() && path.compare(0, child.path.size(), child.path) == 0 &&
                                       (path[child.path.size()] == '/' || child.path.back() == '/'))) {
                next = &child;
                break;
            }
        }
        if (next == nullptr) return {};
        chain.push_back(next);
        if (next->path == path) return chain;
    }
}

}  // namespace velarin::app
