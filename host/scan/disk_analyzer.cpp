#include "host/scan/disk_analyzer.h"

#include <algorithm>
#include <vector>

#include "host/platform/locations.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

constexpr int kChildLimit = 40;
constexpr std::int64_t kProgressEvery = 2000;

// The last path component, ignoring trailing slashes; "/" for a path of slashes only.
std::string lastComponent(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    std::size_t slash = path.rfind('/', end);
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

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

}  // namespace

wire::Value dict(const Node& node, const std::string& path, int limit) {
    std::vector<std::pair<const std::string*, const Node*>> kids;
    kids.reserve(node.children.size());
    for (const auto& [name, child] : node.children) kids.emplace_back(&name, child.get());
    std::stable_sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return a.second->size > b.second->size; });

    std::int64_t other = 0;
    std::size_t keep = std::min(kids.size(), static_cast<std::size_t>(std::max(limit, 0)));
    for (std::size_t i = keep; i < kids.size(); ++i) other += kids[i].second->size;

    wire::List children;
    children.reserve(keep + 1);
    for (std::size_t i = 0; i < keep; ++i) children.push_back(dict(*kids[i].second, childPath(path, *kids[i].first), limit));
    if (other > 0) {
        children.push_back(wire::Map{{"name", "\u2026"}, {"path", ""},       {"size", other},     {"files", 0},
                                     {"isDir", false},   {"children", wire::List{}}, {"isOther", true}});
    }
    return wire::Map{{"name", node.name}, {"path", path},        {"size", node.size},
                     {"files", node.files}, {"isDir", node.isDir}, {"children", std::move(children)}};
}

wire::Value analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context) {
    Node tree;
    tree.name = lastComponent(root);
    if (tree.name.empty()) tree.name = root;

    const std::vector<std::string> excluded = excludedPaths();
    std::int64_t scanned = 0;
    Walker walker({.cancelled = [&context] { return context.isCancelled(); }});
    bool walked = walker.walk(root, [&](WalkEntry& entry) {
        if (entry.type() == EntryType::Directory) {
            bool skip = std::find(excluded.begin(), excluded.end(), entry.path()) != excluded.end();
            return skip ? Walker::Step::SkipChildren : Walker::Step::Continue;
        }
        if (entry.type() != EntryType::File) return Walker::Step::Continue;
        std::int64_t size = entry.fileSize();
        ++scanned;
        tree.size += size;
        tree.files += 1;

        // The relative components are the names below the root: walk them down, at most `depth` deep.
        std::string_view rest = std::string_view(entry.path()).substr(root.size());
        Node* node = &tree;
        for (std::int64_t level = 0; level < depth && !rest.empty(); ++level) {
            rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
            if (rest.empty()) break;
            std::size_t slash = rest.find('/');
            std::string_view name = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            auto it = node->children.find(name);
            if (it == node->children.end()) {
                auto child = std::make_unique<Node>();
                child->name = std::string(name);
                child->isDir = !rest.empty();
                it = node->children.emplace(child->name, std::move(child)).first;
            }
            node = it->second.get();
            node->size += size;
            node->files += 1;
        }
        if (scanned % kProgressEvery == 0) context.progress("disk", entry.path(), scanned, tree.size, false);
        return Walker::Step::Continue;
    });
    if (!walked) return dict(tree, root, kChildLimit);

    context.progress("disk", "", scanned, tree.size, true);
    wire::Value result = dict(tree, root, kChildLimit);
    wire::Map& map = *result.asMap();
    map["cancelled"] = context.isCancelled();
    map["scanned"] = scanned;
    return result;
}

}  // namespace velarin::scan
