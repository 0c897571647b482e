// The folder stage of the duplicate search: folders that hold the same tree.
#include <fcntl.h>

#include <algorithm>
#include <functional>

#include "host/core/scanned_file.h"
#include "host/scan/duplicate_finder.h"

namespace velarin::scan {
namespace {

std::uint64_t mixBits(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// One entry's part of its folder's shape; added up, so the order the threads meet entries in is no matter.
std::uint64_t entryMark(std::string_view name, char kind, std::uint64_t what) {
    return mixBits(std::hash<std::string_view>()(name) ^ mixBits(what * 4 + static_cast<unsigned char>(kind)));
}

std::string_view lastName(std::string_view folderWithSlash) {
    folderWithSlash.remove_suffix(1);
    const std::size_t slash = folderWithSlash.rfind('/');
    return slash == std::string_view::npos ? folderWithSlash : folderWithSlash.substr(slash + 1);
}


}  // namespace

DuplicateFinder::FolderNode* DuplicateFinder::noteFolder(WalkEntry& entry) {
    auto* parent = static_cast<FolderNode*>(entry.folderData());
    FolderNode& node = nodes_[static_cast<std::size_t>(entry.worker())].emplace_back();
    node.parent = parent;
    node.depth = parent->depth + 1;
    node.folder = catalog_.addFolder(entry.path());
    return &node;
}

void DuplicateFinder::noteEntry(WalkEntry& entry, const struct stat* st) {
    auto* folder = static_cast<FolderNode*>(entry.folderData());
    if (st == nullptr || !(S_ISREG(st->st_mode) || S_ISLNK(st->st_mode))) {
        folder->partial.store(true, std::memory_order_relaxed);  // gone, or what a copy cannot be
        return;
    }
    if (S_ISLNK(st->st_mode)) {
        folder->shape += entryMark(entry.name(), 'l', 0);
        return;
    }
    folder->shape += entryMark(entry.name(), 'f', static_cast<std::uint64_t>(st->st_size));
    folder->files += 1;
    folder->bytes += static_cast<std::int64_t>(st->st_size);
}

void DuplicateFinder::findAlikeFolders() {
    byFolder_.assign(catalog_.folderEnds.size(), nullptr);
    std::vector<FolderNode*> all;
    for (auto& slot : nodes_)
        for (FolderNode& node : slot) {
            all.push_back(&node);
            byFolder_[node.folder] = &node;
        }
    // Deepest first: each folder's shape is whole before it is added to its parent's.
    std::stable_sort(all.begin(), all.end(), [](const FolderNode* a, const FolderNode* b) { return a->depth > b->depth; });
    for (FolderNode* node : all) {
        node->shape = mixBits(node->shape ^ mixBits(static_cast<std::uint64_t>(node->files)));
        if (FolderNode* parent = node->parent) {
            parent->shape += entryMark(lastName(catalog_.folder(node->folder)), 'd', node->shape);
            parent->files += node->files;
            parent->bytes += node->bytes;
            if (node->partial.load(std::memory_order_relaxed)) parent->partial.store(true, std::memory_order_relaxed);
        }
    }
    std::vector<FolderNode*> candidates = shapeAlikes();
    if (candidates.empty()) return;
    readTrees(candidates);
    groupAlikeFolders();
    // Outermost first: a folder within a folder of a group is not listed again.
    std::reverse(all.begin(), all.end());
    for (FolderNode* node : all) node->within = node->alike || (node->parent != nullptr && node->parent->within);
}

std::vector<DuplicateFinder::FolderNode*> DuplicateFinder::shapeAlikes() {
    std::vector<FolderNode*> whole;
    for (FolderNode* node : byFolder_)
        if (node != nullptr && node->files > 0 && !node->partial.load(std::memory_order_relaxed)) whole.push_back(node);
    auto key = [](const FolderNode* n) { return std::tuple(n->shape, n->files, n->bytes); };
    std::sort(whole.begin(), whole.end(), [&](const FolderNode* a, const FolderNode* b) { return key(a) < key(b); });
    std::vector<FolderNode*> candidates;
    for (std::size_t i = 0; i < whole.size();) {
        std::size_t end = i + 1;
        while (end < whole.size() && key(whole[end]) == key(whole[i])) ++end;
        if (end - i > 1) candidates.insert(candidates.end(), whole.begin() + static_cast<std::ptrdiff_t>(i),
                                           whole.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return candidates;
}

std::optional<Sha256> DuplicateFinder::knownDigest(const struct stat& st) const {
    // A file the search compared: its digest when it was read whole as it is now. One it compared and did
    // not read whole matched no other file, and its folder none either. A file it never met (hidden, in a
    // tool folder, shorter than the search's least size) is read.
    const auto device = std::find(catalog_.devices.begin(), catalog_.devices.end(), static_cast<std::int64_t>(st.st_dev));
    if (static_cast<std::int64_t>(st.st_size) < minSize_ || device == catalog_.devices.end()) return std::nullopt;
    const auto it = wholeByFile_.find(static_cast<std::uint64_t>(st.st_ino));
    const FileIdentity now = identityOf(st);
    if (it == wholeByFile_.end() || all_[it->second].device != static_cast<std::uint32_t>(device - catalog_.devices.begin()) ||
        all_[it->second].inode != now.inode)
        return std::nullopt;
    const std::uint32_t m = it->second;
    if ((known_[m] & kFull) && seen_[m].changedNs == now.changedNs && seen_[m].modifiedNs == now.modifiedNs) return digest_[m];
    if (known_[m] & kFull) return std::nullopt;  // changed since: read it as it is
    // Unlike any other file: a digest no content has.
    Sha256 unique{};
    unique[0] = 0xff;
    for (std::size_t b = 0; b < 8; ++b) unique[1 + b] = static_cast<std::uint8_t>(now.inode >> (8 * b));
    for (std::size_t b = 0; b < 8; ++b) unique[9 + b] = static_cast<std::uint8_t>(now.device >> (8 * b));
    return unique;
}

void DuplicateFinder::readTrees(const std::vector<FolderNode*>& candidates) {
    for (std::uint32_t m = 0; m < all_.size(); ++m) wholeByFile_.emplace(static_cast<std::uint64_t>(all_[m].inode), m);
    std::unordered_map<std::string, FolderNode*> byPath;
    for (FolderNode* node : candidates) {
        node->alike = true;  // for now: a candidate
        byPath.emplace(folderPath(*node), node);
    }
    FolderTreeOptions options{.readContents = true,
                              .knownDigest = [this](const struct stat& st) { return knownDigest(st); },
                              .cancelled = [this] { return cancelled(); }};
    for (FolderNode* node : candidates) {
        bool outermost = true;
        for (FolderNode* up = node->parent; up != nullptr && outermost; up = up->parent) outermost = !up->alike;
        if (!outermost) continue;
        const std::string path = folderPath(*node);
        options.folderDone = [&](std::string_view relative, const FolderTree& tree) {
            auto it = byPath.find(relative.empty() ? path : path + "/" + std::string(relative));
            if (it != byPath.end() && tree.comparable) trees_.emplace_back(it->second, tree);
        };
        context_.progress("dupes", path, processed_, wasted_, false);
        if (!readFolderTree(AT_FDCWD, path, options) && cancelled()) break;
    }
    for (FolderNode* node : candidates) node->alike = false;
    wholeByFile_ = {};
}

void DuplicateFinder::groupAlikeFolders() {
    auto key = [](const std::pair<FolderNode*, FolderTree>& t) { return std::tuple(t.second.content, t.second.files, t.second.bytes); };
    std::sort(trees_.begin(), trees_.end(), [&](const auto& a, const auto& b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return a.first->depth < b.first->depth;
    });
    // Runs of one tree, outermost first, so that of nested pairs the outer one is the group.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < trees_.size();) {
        std::size_t end = i + 1;
        while (end < trees_.size() && key(trees_[end]) == key(trees_[i])) ++end;
        if (end - i > 1) runs.emplace_back(i, end);
        i = end;
    }
    std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
        return trees_[a.first].first->depth < trees_[b.first].first->depth;
    });
    auto withinGroup = [](const FolderNode* node) {
        for (; node != nullptr; node = node->parent)
            if (node->alike) return true;
        return false;
    };
    for (const auto& [begin, end] : runs) {
        std::vector<std::size_t> group;
        // A copy of a folder inside a group, found elsewhere, is listed beside one of those inside (the
        // first), which stands for them: the others' files are already in that group.
        std::optional<std::size_t> inside;
        for (std::size_t i = begin; i < end; ++i) {
            // One folder reached twice (a bind mount) is that folder once: removing the other would remove it.
            bool again = false;
            for (std::size_t j : group)
                again = again || (trees_[j].second.device == trees_[i].second.device && trees_[j].second.inode == trees_[i].second.inode);
            if (again) continue;
            if (!withinGroup(trees_[i].first)) group.push_back(i);
            else if (!inside) inside = i;
        }
        if (inside && !group.empty()) group.insert(group.begin(), *inside);
        if (group.size() < 2) continue;
        for (std::size_t i : group) trees_[i].first->alike = true;
        folderGroups_.push_back(std::move(group));
    }
}

std::string DuplicateFinder::folderPath(const FolderNode& node) const {
    std::string path(catalog_.folder(node.folder));
    if (path.size() > 1) path.pop_back();
    return path;
}

bool DuplicateFinder::inAlikeFolder(const Candidate& c) const {
    return !folderGroups_.empty() && byFolder_[c.folder] != nullptr && byFolder_[c.folder]->within;
}

void DuplicateFinder::writeFolderGroups(DuplicateReport& report) {
    for (std::vector<std::size_t>& group : folderGroups_) {
        std::vector<std::pair<std::string, std::size_t>> byPath;
        for (std::size_t i : group) byPath.emplace_back(folderPath(*trees_[i].first), i);
        std::sort(byPath.begin(), byPath.end());
        const FolderTree& tree = trees_[group.front()].second;
        std::int64_t changed = 0;
        for (std::size_t i : group) changed = std::max(changed, trees_[i].second.newestChangeNs);
        report.folderGroups.push_back({tree.bytes, tree.files, tree.content, static_cast<std::uint32_t>(report.alikeFolders.size()),
                                       static_cast<std::uint32_t>(group.size()), changed});
        for (const auto& [path, i] : byPath)
            report.alikeFolders.push_back({trees_[i].first->folder, trees_[i].second.state, trees_[i].second.newestNs});
    }
    std::stable_sort(report.folderGroups.begin(), report.folderGroups.end(),
                     [](const auto& a, const auto& b) { return a.wasted() > b.wasted(); });
    folderGroups_ = {};
    trees_ = {};
    std::vector<std::deque<FolderNode>>().swap(nodes_);
    byFolder_ = {};
}

}  // namespace velarin::scan
