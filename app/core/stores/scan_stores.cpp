/*
 * Fits the shared ScanNotifier to junk, large files, duplicates, applications and disk usage. A
 * scan hands a host call to runScan, which publishes the answer through set. On the way set calls
 * resultChanged, where the junk and duplicate stores index the new result, and then
 * selectionEdited, which needs that index to keep the selection's figures. A delete asks these
 * stores to describe the chosen paths as they were scanned, and then to build a result without the
 * removed ones. Linking duplicates takes the same course, and a disk walk can show a saved tree
 * until it answers.
 */
#include "app/core/stores/scan_stores.h"

#include <algorithm>
#include <functional>
#include <set>

#include "app/core/stores/keep_rules.h"
#include "protocol/methods.h"

namespace velarin::app {

// --- junk

void JunkNotifier::scan() {
    runScan([this] { return native().scanJunk(); });
}

// runScan calls this before the report is in the state, so it must read its argument and not
// state(), which still holds no result.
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

// Looks the paths up in the report, so the items come in the report's order, not the caller's. A
// path the report does not list adds nothing.
std::vector<FileItem> JunkNotifier::scannedItems(const std::vector<std::string>& paths) const {
    std::vector<FileItem> items;
    if (!state().result) return items;
    const PathSet asked(paths.begin(), paths.end());
    for (const JunkCategory& category : state().result->categories)
        for (const FileItem& item : category.items)
            if (asked.contains(item.path)) items.push_back(item);
    return items;
}

// Clears the category when all its items are selected, otherwise selects the missing ones. With 1
// of 3 items selected, the other 2 are added; a second call then removes all 3.
void JunkNotifier::toggleCategory(const JunkCategory& category) {
    // The report's own category is counted already; another (a copy) is looked at item by item.
    const std::vector<JunkCategory>* categories = state().result ? &state().result->categories : nullptr;
    // std::less orders pointers even when they do not point into the same array, where the
    // built-in < promises no usable answer.
    const std::less<const JunkCategory*> before;
    const bool ours = categories && !categories->empty() && !before(&category, categories->data()) &&
                      before(&category, categories->data() + categories->size());
    const bool allSelected =
        ours ? selectedIn(static_cast<std::size_t>(&category - categories->data())) == category.items.size()
             : std::all_of(category.items.begin(), category.items.end(),
                           [this](const FileItem& i) { return state().selected.contains(i.path); });
    // An empty category passes as fully selected in both tests above (0 == 0, and all_of over
    // nothing), so without this line a change that changes nothing would be published.
    if (allSelected && category.items.empty()) return;
    // editSelection moves the selection out of the state while this runs, so the lambda must work
    // on its argument and on the allSelected found before, not on state().selected.
    editSelection([&category, allSelected](OrderedSet& selection, SelectionChange& change) {
        for (const FileItem& item : category.items) {
            if (allSelected) {
                // Only a path that really left or went in is recorded, because selectionEdited
                // counts each recorded path once. Recording one that was selected already would
                // count it twice.
                if (selection.erase(item.path)) change.removed.push_back(item.path);
            } else if (selection.insert(item.path)) {
                change.added.push_back(item.path);
            }
        }
    });
}

std::optional<JunkNotifier::Place> JunkNotifier::locate(std::string_view path) const {
    const std::optional<std::uint32_t> at = index_.find(path);
    if (!at) return std::nullopt;
    // Finds the last category that starts at or before the position. With 3, 0 and 2 items,
    // firstItem_ is {0, 3, 3, 5}; position 3 gives index 3, less one is category 2, item 0. The
    // empty category 1 is passed over.
    const auto next = std::upper_bound(firstItem_.begin(), firstItem_.end(), std::size_t{*at});
    const auto category = static_cast<std::size_t>(next - firstItem_.begin()) - 1;
    return Place{category, *at - firstItem_[category]};
}

void JunkNotifier::resultChanged() {
    // These are pointers into the result the state holds, not copies, so they must be rebuilt
    // whenever the result is replaced, before anything looks up a path.
    items_.clear();
    firstItem_.clear();
    if (state().result)
        for (const JunkCategory& category : state().result->categories) {
            firstItem_.push_back(items_.size());
            for (const FileItem& item : category.items) items_.push_back(&item);
        }
    // The closing entry marks the end of the last category. It also makes firstItem_.size() - 1
    // the number of categories, which is 0 when there is no result.
    firstItem_.push_back(items_.size());
    // Built last, because the lambda reads the paths through items_. The index answers with
    // positions in items_, which locate turns into a category and an item.
    index_ = PathIndex(static_cast<std::uint32_t>(items_.size()), [this](std::uint32_t i) { return std::string_view(items_[i]->path); });
}

void JunkNotifier::selectionEdited(const SelectionChange& change) {
    const std::size_t categories = firstItem_.size() - 1;
    // A selected path that is not in the report is skipped, both when it comes and when it goes,
    // so the figures stay balanced.
    auto count = [this](std::string_view path, int sign) {
        const std::optional<Place> at = locate(path);
        if (!at) return;
        selectedIn_[at->category] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(selectedIn_[at->category]) + sign);
        selectedBytes_ += sign * items_[firstItem_[at->category] + at->item]->size;
    };
    // After a new result the category numbers may have shifted, so the counts are sized and made
    // anew. An edit of known paths costs only as much as the paths it names.
    if (change.whole) {
        selectedIn_.assign(categories, 0);
        selectedBytes_ = 0;
        for (std::string_view path : state().selected) count(path, +1);
        return;
    }
    for (std::string_view path : change.added) count(path, +1);
    for (std::string_view path : change.removed) count(path, -1);
}

// Sums the sizes again from the items that stay and drops a category left with none. The old
// report is shared and const, so a new one is built.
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
    // Unlike the folder above, the type changes only when the scan will be accepted, so a refused
    // call leaves the type of the scan that is running.
    if (!state().isBusy()) lastType_ = type;
    runScan([this, root, minSize, hidden, type, more] { return native().scanLargeFiles(root, minSize, hidden, type, more); });
}

std::vector<protocol::SeenItem> LargeFilesNotifier::seenItems(const std::vector<std::string>& paths) const {
    std::vector<protocol::SeenItem> seen;
    if (!state().result) return seen;
    const PathSet asked(paths.begin(), paths.end());
    // An item scanned without an identity is left out, so the answer can be shorter than the paths
    // asked for.
    for (const FileItem& item : *state().result)
        if (item.hasIdentity && asked.contains(item.path)) seen.push_back(protocol::request::asSeen(item));
    return seen;
}

std::vector<protocol::SeenItem> DiskNotifier::seenItems(const std::vector<std::string>& paths) const {
    std::vector<protocol::SeenItem> seen;
    if (!state().result) return seen;
    const PathSet asked(paths.begin(), paths.end());
    // An explicit stack instead of recursion, so a deep folder tree cannot exhaust the call stack.
    // The root itself can be among the paths.
    std::vector<const DiskNode*> stack{state().result.get()};
    // Stops early once there is an entry for each path. If 2 are asked for and 1 has no identity,
    // the count stays at 1 and the whole tree is visited.
    while (!stack.empty() && seen.size() < asked.size()) {
        const DiskNode* node = stack.back();
        stack.pop_back();
        if (node->hasIdentity() && asked.contains(node->path)) seen.push_back(protocol::request::asSeen(*node));
        for (const DiskNode& child : node->children) stack.push_back(&child);
    }
    return seen;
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

// Works as deleteSelected does, but asks the host to link the chosen copies. With nothing selected
// or while busy it answers at once with an empty result and leaves the state alone.
QFuture<LinkResult> DuplicatesNotifier::linkSelected(const std::string& kind) {
    const std::vector<std::string> paths = state().selected.items();
    if (paths.empty() || state().isBusy()) return QtFuture::makeReadyFuture(LinkResult{});
    set(state().copyWith({.status = ScanStatus::cleaning}));
    // The progress events are awaited under "link", not under task(), and the status is now
    // cleaning, so the filter for scanning must be off or each event would be dropped.
    listen("link", /*onlyWhileScanning=*/false);
    return native()
        .linkCopies(paths, kind, copyGroups(paths), folderGroups(paths))
        .then(this, [this](LinkResult answer) {
            if (hooks().recordFreed) hooks().recordFreed(answer.freed);
            // The host names what it linked, so only those paths leave the selection and the list.
            // Failed and unreached ones stay in both.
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
            // copyWith has already dropped an earlier error, so one is set only when this answer
            // brings its own.
            if (!answer.error.empty()) next.error = answer.error;
            set(std::move(next));
            if (hooks().markSystemInfoStale) hooks().markSystemInfoStale();
            stopListening();
            return answer;
        })
        .onFailed(this, [this](const std::exception& failure) {
            // Selection and result are left as they were, so another attempt starts from the same
            // paths.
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
        // Starts at 1 because order[0] is the copy to keep. An order of {2, 0, 1} keeps file 2 and
        // selects files 0 and 1; a group with a single file selects nothing.
        for (std::size_t i = 1; i < order.size(); ++i) selection.insert(group.files[order[i]].path);
    }
    setSelected(std::move(selection));
}

// Replaces the selection with what copiesOutside names in each group, and returns how many groups
// have a copy in the folder. The selection is replaced even when that number is 0.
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
        // all_of is true for an empty list, so a group without files would otherwise be reported
        // as fully selected.
        if (group.files.empty()) continue;
        if (std::all_of(group.files.begin(), group.files.end(),
                        [this](const FileItem& f) { return state().selected.contains(f.path); }))
            full.push_back(group);
    }
    return full;
}

std::optional<DuplicatesNotifier::Place> DuplicatesNotifier::locate(std::string_view path) const {
    const std::optional<std::uint32_t> at = index_.find(path);
    if (!at) return std::nullopt;
    // The same search as for junk: with groups of 2 and 3 files, firstFile_ is {0, 2, 5}, and
    // position 4 is file 2 of group 1.
    const auto next = std::upper_bound(firstFile_.begin(), firstFile_.end(), std::size_t{*at});
    const auto group = static_cast<std::size_t>(next - firstFile_.begin()) - 1;
    return Place{group, *at - firstFile_[group]};
}

void DuplicatesNotifier::resultChanged() {
    files_.clear();
    firstFile_.clear();
    if (state().result) {
        firstFile_.reserve(state().result->size() + 1);
        // Counted first so that files_ is allocated once, not grown step by step over a large
        // result.
        std::size_t total = 0;
        for (const DuplicateGroup& group : *state().result) total += group.files.size();
        files_.reserve(total);
        for (const DuplicateGroup& group : *state().result) {
            firstFile_.push_back(files_.size());
            for (const FileItem& f : group.files) files_.push_back(&f);
        }
    }
    firstFile_.push_back(files_.size());
    // clear() keeps the capacity, so without this the list of a large scan would go on holding its
    // memory after the result is gone.
    files_.shrink_to_fit();
    index_ = PathIndex(static_cast<std::uint32_t>(files_.size()), [this](std::uint32_t i) { return std::string_view(files_[i]->path); });
}

void DuplicatesNotifier::selectionEdited(const SelectionChange& change) {
    auto size = [this](std::string_view path) -> std::int64_t {
        const std::optional<std::uint32_t> at = index_.find(path);
        // A path outside the result counts as 0 when added and when removed, so it cannot
        // unbalance the sum.
        return at ? files_[*at]->size : 0;
    };
    if (change.whole) {
        selectedBytes_ = 0;
        for (std::string_view path : state().selected) selectedBytes_ += size(path);
        return;
    }
    for (std::string_view path : change.added) selectedBytes_ += size(path);
    for (std::string_view path : change.removed) selectedBytes_ -= size(path);
}

// Returns every file of a group with at least one of the paths, not just the chosen ones. Groups
// that carry folders are left to folderGroups, so no group is sent by both.
std::vector<std::vector<FileItem>> DuplicatesNotifier::copyGroups(const std::vector<std::string>& paths) const {
    std::vector<std::vector<FileItem>> touched;
    if (!state().result) return touched;
    const PathSet asked(paths.begin(), paths.end());
    for (const DuplicateGroup& group : *state().result)
        if (!group.folders && std::any_of(group.files.begin(), group.files.end(), [&asked](const FileItem& f) { return asked.contains(f.path); }))
            touched.push_back(group.files);
    return touched;
}

std::vector<protocol::ScannedFolders> DuplicatesNotifier::folderGroups(const std::vector<std::string>& paths) const {
    std::vector<protocol::ScannedFolders> touched;
    if (!state().result) return touched;
    const PathSet asked(paths.begin(), paths.end());
    for (const DuplicateGroup& group : *state().result)
        if (group.folders && std::any_of(group.files.begin(), group.files.end(), [&asked](const FileItem& f) { return asked.contains(f.path); }))
            touched.push_back(*group.folders);
    return touched;
}

std::vector<DuplicateGroup> DuplicatesNotifier::afterDelete(const std::vector<DuplicateGroup>& groups,
                                                            const PathSet& removed) const {
    std::vector<DuplicateGroup> left;
    for (const DuplicateGroup& group : groups) {
        DuplicateGroup kept = group;
        std::erase_if(kept.files, [&removed](const FileItem& f) { return removed.contains(f.path); });
        // A single file left has no copy any more, so its group goes from the list, even though
        // that file was not removed.
        if (kept.files.size() < 2) continue;
        // All copies but one are waste: with a size of 10 and 4 copies, removing one leaves 3 and
        // a waste of 20.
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
    // A copy, since the published list is const and may be shared. Both path and bundleId must
    // match, and a new result is published even if no entry did.
    std::vector<AppInfo> left = *state().result;
    std::erase_if(left, [&app](const AppInfo& a) { return a.path == app.path && a.bundleId == app.bundleId; });
    set(state().copyWith({.result = std::make_shared<const std::vector<AppInfo>>(std::move(left))}));
}

void DiskNotifier::analyze(const std::string& path) {
    // walk sets lastRoot_ and raises walks_ before runScan could refuse, so a busy store must be
    // turned away here.
    if (state().isBusy()) return;
    walk(path, std::nullopt);
    // Read beside the walk (the host answers it on another queue): the saved tree comes first.
    const std::uint64_t mine = walks_;
    (void)native().savedDiskUsage(path).then(this, [this, mine](Saved saved) {
        // The empty path starts no second walk. walk then drops the saved tree if the running one
        // has already answered.
        if (saved && mine == walks_) walk({}, std::move(saved));
    });
}

void DiskNotifier::showSaved(const std::string& path) {
    if (state().isBusy() || state().result || path.empty()) return;
    // Raising the number makes an earlier saved answer still on its way out of date, though no
    // walk has started yet.
    const std::uint64_t mine = ++walks_;
    (void)native().savedDiskUsage(path).then(this, [this, mine, path](Saved saved) {
        // The state may have changed while the answer was awaited, so the conditions are checked
        // again. Without a saved tree nothing starts; with one, the real walk starts too.
        if (!saved || mine != walks_ || state().isBusy() || state().result) return;
        walk(path, std::move(saved));
    });
}

// Starts the walk of `path` (none: the one running), showing `saved` until it answers.
void DiskNotifier::walk(const std::string& path, Saved saved) {
    if (!path.empty()) {
        lastRoot_ = path;
        savedAt_ = 0;
        ++walks_;
        // runScan clears the result and sets the status to scanning before it returns, which the
        // test below relies on when a saved tree came with the path.
        runScan([this, path] { return native().analyzeDisk(path); });
    }
    // Only while that walk runs and has nothing else to show.
    if (!saved || state().status != ScanStatus::scanning || state().result) return;
    // Set before the tree is published, so a listener reads the time that belongs to it. The
    // status stays scanning: the walk's answer replaces this tree, and a failure clears it.
    savedAt_ = saved->second;
    set(state().copyWith({.result = std::make_shared<const DiskNode>(std::move(saved->first))}));
}

}  // namespace velarin::app
