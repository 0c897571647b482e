/*
 * Ranks the copies of a duplicate group and picks which stay or go, working in indexes into the
 * caller's list so that no item is moved. Folder groups are first turned into file items, and so
 * pass through the same ranking as files. Folder containment compares path components and never
 * touches the disk.
 */
#include "protocol/keep_rules.h"

#include <algorithm>
#include <optional>
#include <string>

namespace velarin::protocol {
namespace {

// The components of an absolute path; nothing for one that is relative or holds "." or "..".
std::optional<std::vector<std::string_view>> components(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        // Empty parts are skipped, so "/a//b/" and "/a/b" both give "a", "b". The root "/" gives
        // no parts at all, which makes it contain every path that has components. The views point
        // into the caller's string.
        if (slash > i) {
            std::string_view part = path.substr(i, slash - i);
            if (part == "." || part == "..") return std::nullopt;
            parts.push_back(part);
        }
        i = slash + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::size_t> copiesByPreference(const std::vector<FileItem>& files, bool keepNewest) {
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The path comparison settles ties in time and length, so the result does not depend on the
    // order of the input unless two paths are equal.
    std::stable_sort(order.begin(), order.end(), [&files, keepNewest](std::size_t x, std::size_t y) {
        const FileItem& a = files[x];
        const FileItem& b = files[y];
        const std::int64_t ta = a.modifiedPrecise(), tb = b.modifiedPrecise();
        if (ta != tb) return keepNewest ? ta > tb : ta < tb;
        if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
        return a.path < b.path;
    });
    return order;
}

std::vector<FileItem> asCopies(const FolderGroup& group) {
    std::vector<FileItem> out(group.paths.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].path = group.paths[i];
        out[i].size = group.size;
        // The list of times may be shorter than the list of paths; a folder without one gets 0.
        out[i].modified = i < group.modified.size() ? group.modified[i] : 0;
        out[i].keys = FileItem::kModified;
    }
    return out;
}

std::vector<DuplicateGroup> asDuplicateGroups(const std::vector<FolderGroup>& groups) {
    std::vector<DuplicateGroup> out;
    for (const FolderGroup& g : groups) {
        DuplicateGroup group;
        group.size = g.size;
        group.wasted = g.wasted;
        group.hash = g.hash;
        group.files = asCopies(g);
        for (FileItem& folder : group.files) {
            // For "/a/b" this gives "b". Without a slash rfind returns npos, which wraps to 0 when
            // 1 is added, so the whole path becomes the name.
            folder.name = folder.path.substr(folder.path.rfind('/') + 1);
            folder.isDir = true;
            folder.keys |= FileItem::kIsDir;
        }
        group.folders = ScannedFolders{g.paths, g.states, g.checkedNs};
        out.push_back(std::move(group));
    }
    return out;
}

std::size_t keptCopy(const std::vector<FileItem>& files, bool keepNewest) {
    // The 0 for an empty group is not a valid index, so a caller has to check for emptiness before
    // using it.
    return files.empty() ? 0 : copiesByPreference(files, keepNewest).front();
}

bool liesInside(std::string_view path, std::string_view folder) {
    const auto inner = components(path);
    const auto outer = components(folder);
    if (!inner || !outer || outer->size() > inner->size()) return false;
    for (std::size_t i = 0; i < outer->size(); ++i)
        if ((*outer)[i] != (*inner)[i]) return false;
    return true;
}

std::vector<std::size_t> copiesOutside(const std::vector<FileItem>& files, std::string_view folder) {
    std::vector<std::size_t> outside;
    bool anyInside = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (liesInside(files[i].path, folder)) anyInside = true;
        else outside.push_back(i);
    }
    // With no copy inside, every index has been collected by now; returning them would delete the
    // whole group.
    if (!anyInside) outside.clear();
    return outside;
}

}  // namespace velarin::protocol
