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

void LargeFilesNotifier::scan(const std::string& root, std::int64_t minSize, bool hidden, const std::string& type,
                              const std::vector<std::string>& more) {
    lastRoot_ = root;  // kept even when a busy store refuses the scan
    lastMore_ = more;
    if (!state().isBusy()) lastType_ = type;
    runScan([this, root, minSize, hidden, type, more] { return native().scanLargeFiles(root, minSize, hidden, type, more); });
}

std::vector<FileItem> LargeFilesNotifier::afterDelete(const std::vector<FileItem>& items,
                                                      const PathSet& removed) const {
    std::vector<FileItem> left;
    for (const FileItem& item : items)
        if (!removed.contains(item.path)) left.push_back(item);
    return left;
}

// --- duplicates

void DuplicatesNotifier::scan(const std::string& root, const std::vector<std::string>& more) {
    lastRoot_ = root;
    lastMore_ = more;
    runScan([this, root, more] { return native().scanDuplicates(root, 1048576, more); });
}

QFuture<LinkResult> DuplicatesNotifier::linkSelected(const std::string& kind) {
    const std::vector<std::string> paths = state().selected.items();
    if (paths.empty() || state().isBusy()) return QtFuture::makeReadyFuture(LinkResult{});
    set(state().copyWith({.status = ScanStatus::cleaning}));
    listen("link", /*onlyWhileScanning=*/false);
    return native()
        .linkCopies(paths, kind, copyGroups(paths))
        .then(this, [this](LinkResult answer) {
            if (hooks().recordFreed) hooks().recordFreed(answer.freed);
            const PathSet linked(answer.linked.begin(), answer.linked.end());
            OrderedSet selection = state().selected;
            selection.eraseAll(linked);
            std::shared_ptr<const std::vector<DuplicateGroup>> left = state().result;
            if (left && !linked.empty()) left = std::make_shared<const std::vector<DuplicateGroup>>(afterDelete(*left, linked));
            const auto stayed = static_cast<std::int64_t>(answer.failed.size() + answer.notReached.size());
            State next = state().copyWith({.status = ScanStatus::done,
                                           .selected = std::move(selection),
                                           .lastFreed = answer.freed,
                                           .lastFailed = static_cast<std::int64_t>(answer.failed.size()),
                                           .lastDeleteCancelled = answer.cancelled,
                                           .lastRemoved = static_cast<std::int64_t>(answer.linked.size()),
                                           .lastLeft = stayed,
                                           .clearProgress = true});
            next.result = std::move(left);
            if (!answer.error.empty()) next.error = answer.error;
            set(std::move(next));
            if (hooks().markSystemInfoStale) hooks().markSystemInfoStale();
            stopListening();
            return answer;
        })
        .onFailed(this, [this](const std::exception& failure) {
            const std::string text = failure.what();
            // Nothing is known to be linked or refused; the last figures would pass for this one's.
            set(state().copyWith({.status = ScanStatus::done, .error = text, .lastFreed = 0, .lastFailed = 0,
                                  .lastDeleteCancelled = false, .clearProgress = true}));
            stopListening();
            LinkResult failed;
            failed.error = text;
            return failed;
        });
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
