#include "host/scan/disk_analyzer.h"

#include <algorithm>
#include <vector>

#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/scan/shared_count.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

constexpr int kChildLimit = 40;
constexpr std::int64_t kProgressEvery = 2000;

std::string childPath(const std::string& parent, std::string_view name) {
    return parent == "/" ? "/" + std::string(name) : parent + "/" + std::string(name);
}

// Folders the analyser never enters: volumes mounted elsewhere, swap, devices, and on systems that have
// them the pseudo file systems, whose "files" (such as /proc/kcore) are not stored data.
std::vector<std::string> excludedPaths() {
    std::vector<std::string> paths;
    for (const char* p : {"/System/Volumes", "/Volumes", "/private/var/vm", "/dev"})
        paths.push_back(platform::systemPath(p));
    for (std::string& p : platform::pseudoFileSystemMounts()) paths.push_back(std::move(p));
    return paths;
}

// Folds what each level counted itself into the totals of every level above it.
void addUp(Node& node) {
    node.size = node.ownSize.load(std::memory_order_relaxed);
    node.files = node.ownFiles.load(std::memory_order_relaxed);
    for (auto& [name, child] : node.children) {
        addUp(*child);
        node.size += child->size;
        node.files += child->files;
    }
    for (const Node::File& leaf : node.leaves) node.size += leaf.size;
    node.files += static_cast<std::int64_t>(node.leaves.size());
}

// One node of the answer. Built entry by entry: a braced list would copy the children, so every level
// of the tree would be copied once more on its way up.
wire::Value nodeMap(std::string name, std::string path, std::int64_t size, std::int64_t files, bool isDir,
                    wire::List children) {
    wire::Map map;
    map.reserve(6);
    map.emplace("children", std::move(children));
    map.emplace("files", files);
    map.emplace("isDir", isDir);
    map.emplace("name", std::move(name));
    map.emplace("path", std::move(path));
    map.emplace("size", size);
    return map;
}

wire::Value leafMap(const Node::File& leaf, const std::string& path) {
    return nodeMap(leaf.name, path, leaf.size, 1, false, {});
}

}  // namespace

wire::Value dict(const Node& node, const std::string& path, int limit) {
    // Folders (a folder without files is not shown) and files, largest first.
    struct Kid {
        std::int64_t size;
        const Node* folder;
        const Node::File* file;
    };
    std::vector<Kid> kids;
    kids.reserve(node.children.size() + node.leaves.size());
    for (const auto& [name, child] : node.children)
        if (child->files > 0) kids.push_back({child->size, child.get(), nullptr});
    for (const Node::File& leaf : node.leaves) kids.push_back({leaf.size, nullptr, &leaf});
    std::stable_sort(kids.begin(), kids.end(), [](const Kid& a, const Kid& b) { return a.size > b.size; });

    std::int64_t other = 0;
    std::size_t keep = std::min(kids.size(), static_cast<std::size_t>(std::max(limit, 0)));
    for (std::size_t i = keep; i < kids.size(); ++i) other += kids[i].size;

    wire::List children;
    children.reserve(keep + 1);
    for (std::size_t i = 0; i < keep; ++i) {
        const Kid& kid = kids[i];
        if (kid.folder != nullptr) children.push_back(dict(*kid.folder, childPath(path, kid.folder->name), limit));
        else children.push_back(leafMap(*kid.file, childPath(path, kid.file->name)));
    }
    if (other > 0) {
        children.push_back(wire::Map{{"name", "\u2026"}, {"path", ""},       {"size", other},     {"files", 0},
                                     {"isDir", false},   {"children", wire::List{}}, {"isOther", true}});
    }
    return nodeMap(node.name, path, node.size, node.files, node.isDir, std::move(children));
}

wire::Value analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context) {
    Node tree;
    tree.name = platform::lastPathComponent(root);
    if (tree.name.empty()) tree.name = root;

    // Each folder's entries reach the node of that folder (or, below `depth`, of its ancestor at level
    // `depth`) as the folder's data. A level's children are created only by the thread listing that
    // level's folder, so the maps need no lock; the counts they add to are atomic.
    const std::vector<std::string> excluded = excludedPaths();
    const int threads = Walker::defaultThreads();
    SharedCount counted(threads, kProgressEvery);
    // Files below `depth` add to their ancestor's node; each thread gathers them per node and adds once
    // the node changes, which is about once per folder.
    struct alignas(64) Pending {
        Node* node = nullptr;
        std::int64_t size = 0;
        std::int64_t files = 0;
        void flush() {
            if (node == nullptr) return;
            node->ownSize.fetch_add(size, std::memory_order_relaxed);
            node->ownFiles.fetch_add(files, std::memory_order_relaxed);
            *this = Pending{};
        }
    };
    std::vector<Pending> pending(static_cast<std::size_t>(threads));
    auto newFolder = [](Node* parent, std::string_view name) {
        auto child = std::make_unique<Node>();
        child->name = std::string(name);
        Node* raw = child.get();
        parent->children.emplace(raw->name, std::move(child));
        return raw;
    };
    Walker walker({.cancelled = [&context] { return context.isCancelled(); }, .threads = threads, .rootData = &tree});
    bool walked = walker.walk(root, [&](WalkEntry& entry) {
        auto* parent = static_cast<Node*>(entry.folderData());
        const bool ownNode = entry.depth() <= depth;
        if (entry.type() == EntryType::Directory) {
            if (std::find(excluded.begin(), excluded.end(), entry.path()) != excluded.end())
                return Walker::Step::SkipChildren;
            if (ownNode) entry.attach(newFolder(parent, entry.name()));
            return Walker::Step::Continue;
        }
        if (entry.type() != EntryType::File) return Walker::Step::Continue;

        const std::int64_t size = entry.fileSize();
        if (ownNode) {
            parent->leaves.push_back({std::string(entry.name()), size});
        } else {
            Pending& mine = pending[static_cast<std::size_t>(entry.worker())];
            if (mine.node != parent) {
                mine.flush();
                mine.node = parent;
            }
            mine.size += size;
            mine.files += 1;
        }
        if (std::int64_t passed = counted.add(entry.worker(), size))
            context.progress("disk", entry.path(), passed, counted.bytes(), false);
        return Walker::Step::Continue;
    });
    for (Pending& p : pending) p.flush();
    if (!walked) return dict(tree, root, kChildLimit);

    addUp(tree);
    context.progress("disk", "", tree.files, tree.size, true);
    wire::Value result = dict(tree, root, kChildLimit);
    wire::Map& map = *result.asMap();
    map["cancelled"] = context.isCancelled();
    map["scanned"] = tree.files;
    return result;
}

}  // namespace velarin::scan
