#include "app/core/stores/scan_stores.h"

#include <algorithm>
#include <set>

#include "app/core/stores/keep_rules.h"

namespace velarin::app {

// --- junk

void JunkNotifier::scan() {
    runScan([this] { return native().scanJunk(); });
}

OrderedSet JunkNotifier::defaultSelection(const JunkReport& report) const {
    static const std::set<std::string, std::less<>> kPreselected = {"userCache", "userLogs",   "systemCache",  "temp",
                                                                    "developer", "browsers", "crashReports", "savedState"};
    OrderedSet selection;
    for (const JunkCategory& category : report.categories)
        if (kPreselected.contains(category.id))
            for (const FileItem& item : category.items)
                // What only an administrator could remove would make the default clean fail.
                if (!item.needsAdmin) selection.insert(item.path);
    return selection;
}

std::vector<FileItem> JunkNotifier::scannedItems(const std::vector<std::string>& paths) const {
    std::vector<FileItem> items;
    if (!state().result) return items;
    const PathSet asked(paths.begin(), paths.end());
    for (const JunkCategory& category : state().result->categories)
        for (const FileItem& item : category.items)
            if (asked.contains(item.path)) items.push_back(item);
    return items;
}

void JunkNotifier::toggleCategory(const JunkCategory& category) {
    const bool allSelected = std::all_of(category.items.begin(), category.items.end(),
                                         [this](const FileItem& i) { return state().selected.contains(i.path); });
    if (allSelected && category.items.empty()) return;
    editSelection([&category, allSelected](OrderedSet& selection) {
        for (const FileItem& item : category.items) {
            if (allSelected) selection.erase(item.path);
            else selection.insert(item.path);
        }
    });
}

std::int64_t JunkNotifier::selectedBytes() const {
    if (!state().result) return 0;
    std::int64_t total = 0;
    for (const JunkCategory& category : state().result->categories)
        for (const FileItem& item : category.items)
            if (state().selected.contains(item.path)) total += item.size;
    return total;
}

JunkReport JunkNotifier::afterDelete(const JunkReport& report, const PathSet& removed) const {
    JunkReport next;
    for (const JunkCategory& category : report.categories) {
        JunkCategory kept{category.id, 0, {}};
        for (const FileItem& item : category.items) {
            if (removed.contains(item.path)) continue;
            kept.items.push_back(item);
            kept.size += item.size;
        }
        if (kept.items.empty()) continue;
        next.total += kept.size;
        next.categories.push_back(std::move(kept));
    }
    return next;
}

// --- large files

void LargeFilesNotifier::scan(const std::string& root, std::int64_t minSize, bool hidden, const std::string& type) {
    lastRoot_ = root;  // kept even when a busy store refuses the scan
    if (!state().isBusy()) lastType_ = type;
    runScan([this, root, minSize, hidden, type] { return native().scanLargeFiles(root, minSize, hidden, type); });
}

std::vector<FileItem> LargeFilesNotifier::afterDelete(const std::vector<FileItem>& items,
                                                      const PathSet& removed) const {
    std::vector<FileItem> left;
    for (const FileItem& item : items)
        if (!removed.contains(item.path)) left.push_back(item);
    return left;
}

// --- duplicates

void DuplicatesNotifier::scan(const std::string& root) {
    lastRoot_ = root;
    runScan([this, root] { return native().scanDuplicates(root, 1048576); });
}

void DuplicatesNotifier::autoSelect(bool keepNewest) {
    if (!state().result) return;
    OrderedSet selection;
    for (const DuplicateGroup& group : *state().result) {
        const std::vector<std::size_t> order = copiesByPreference(group.files, keepNewest);
        for (std::size_t i = 1; i < order.size(); ++i) selection.insert(group.files[order[i]].path);
    }
    setSelected(std::move(selection));
}

std::int64_t DuplicatesNotifier::keepIn(const std::string& folder) {
    if (!state().result) return 0;
    OrderedSet selection;
    std::int64_t groups = 0;
    for (const DuplicateGroup& group : *state().result) {
        bool inside = false;
        for (const FileItem& f : group.files) inside = inside || liesInside(f.path, folder);
        groups += inside ? 1 : 0;
        for (std::size_t i : copiesOutside(group.files, folder)) selection.insert(group.files[i].path);
    }
    setSelected(std::move(selection));
    return groups;
}

std::vector<DuplicateGroup> DuplicatesNotifier::fullySelectedGroups() const {
    std::vector<DuplicateGroup> full;
    if (!state().result) return full;
    for (const DuplicateGroup& group : *state().result) {
        if (group.files.empty()) continue;
        if (std::all_of(group.files.begin(), group.files.end(),
                        [this](const FileItem& f) { return state().selected.contains(f.path); }))
            full.push_back(group);
    }
    return full;
}

std::vector<std::vector<FileItem>> DuplicatesNotifier::copyGroups(const std::vector<std::string>& paths) const {
    std::vector<std::vector<FileItem>> touched;
    if (!state().result) return touched;
    const PathSet asked(paths.begin(), paths.end());
    for (const DuplicateGroup& group : *state().result)
        if (std::any_of(group.files.begin(), group.files.end(), [&asked](const FileItem& f) { return asked.contains(f.path); }))
            touched.push_back(group.files);
    return touched;
}

std::vector<DuplicateGroup> DuplicatesNotifier::afterDelete(const std::vector<DuplicateGroup>& groups,
                                                            const PathSet& removed) const {
    std::vector<DuplicateGroup> left;
    for (const DuplicateGroup& group : groups) {
        DuplicateGroup kept = group;
        std::erase_if(kept.files, [&removed](const FileItem& f) { return removed.contains(f.path); });
        if (kept.files.size() < 2) continue;
        kept.wasted = kept.size * static_cast<std::int64_t>(kept.files.size() - 1);
        left.push_back(std::move(kept));
    }
    return left;
}

// --- applications and disk usage

void AppsNotifier::scan() {
    runScan([this] { return native().listApps(); });
}

void AppsNotifier::removeApp(const AppInfo& app) {
    if (!state().result) return;
    std::vector<AppInfo> left = *state().result;
    std::erase_if(left, [&app](const AppInfo& a) { return a.path == app.path && a.bundleId == app.bundleId; });
    set(state().copyWith({.result = std::make_shared<const std::vector<AppInfo>>(std::move(left))}));
}

void DiskNotifier::analyze(const std::string& path) {
    lastRoot_ = path;
    runScan([this, path] { return native().analyzeDisk(path); });
}

}  // namespace velarin::app
