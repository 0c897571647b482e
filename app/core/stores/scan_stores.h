#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/stores/path_index.h"
#include "app/core/stores/disk_tree.h"
#include "app/core/stores/scan_notifier.h"

namespace velarin::app {

class JunkNotifier final : public ScanNotifier<JunkReport> {
public:
    using ScanNotifier::ScanNotifier;
    void scan();
    // Selects every item of the category, or deselects them all when all are selected already.
    void toggleCategory(const JunkCategory& category);
    // The sum of the selected items' sizes, and how many items of each category of the report are
    // selected; kept up to date as the selection changes, so reading them costs nothing.
    std::int64_t selectedBytes() const { return selectedBytes_; }
    std::size_t selectedIn(std::size_t category) const { return category < selectedIn_.size() ? selectedIn_[category] : 0; }
    struct Place {
        std::size_t category;
        std::size_t item;
    };
    // Where the report holds `path`; none when it holds no such item.
    std::optional<Place> locate(std::string_view path) const;

protected:
    std::string task() const override { return "junk"; }
    OrderedSet defaultSelection(const JunkReport& report) const override;
    std::vector<FileItem> scannedItems(const std::vector<std::string>& paths) const override;
    JunkReport afterDelete(const JunkReport& report, const PathSet& removed) const override;
    void resultChanged() override;
    void selectionEdited(const SelectionChange& change) override;

private:
    std::vector<const FileItem*> items_;  // every category's items, one after the other
    std::vector<std::size_t> firstItem_{0};  // per category, its first item's number in items_; then the count
    PathIndex index_;
    std::vector<std::size_t> selectedIn_;
    std::int64_t selectedBytes_ = 0;
};

class LargeFilesNotifier final : public ScanNotifier<std::vector<FileItem>> {
public:
    using ScanNotifier::ScanNotifier;
    // `hidden`: also enter hidden folders. `type` (a file type, empty for all): only files of that type,
    // chosen by the host before it cuts its list to the largest.
    // `more`: further folders searched with `root` as one.
    void scan(const std::string& root, std::int64_t minSize, bool hidden = false, const std::string& type = {},
              const std::vector<std::string>& more = {});
    const std::string& lastRoot() const { return lastRoot_; }
    const std::vector<std::string>& lastMore() const { return lastMore_; }
    // Other folders besides the root: the result of the last ones would pass for theirs, so it goes.
    void chooseMore(const std::vector<std::string>& more) {
        if (state().isBusy() || more == lastMore_) return;
        lastMore_ = more;
        forget();
    }
    // The type the last scan was asked for; empty for all.
    const std::string& lastType() const { return lastType_; }
    // The user chose another folder: the result of the last one would pass for this one's, so it goes.
    // Refused while busy; the same folder again keeps the result.
    void chooseRoot(const std::string& root) {
        if (state().isBusy() || root == lastRoot_) return;
        lastRoot_ = root;
        forget();
    }

protected:
    std::string task() const override { return "large"; }
    std::vector<protocol::SeenItem> seenItems(const std::vector<std::string>& paths) const override;
    std::vector<FileItem> afterDelete(const std::vector<FileItem>& items, const PathSet& removed) const override;

private:
    std::string lastRoot_;
    std::vector<std::string> lastMore_;
    std::string lastType_;
};

class DuplicatesNotifier final : public ScanNotifier<std::vector<DuplicateGroup>> {
public:
    using ScanNotifier::ScanNotifier;
    // `more`: further folders compared with `root` as one.
    void scan(const std::string& root, const std::vector<std::string>& more = {});
    const std::string& lastRoot() const { return lastRoot_; }
    const std::vector<std::string>& lastMore() const { return lastMore_; }
    // Other folders besides the root: the result of the last ones would pass for theirs, so it goes.
    void chooseMore(const std::vector<std::string>& more) {
        if (state().isBusy() || more == lastMore_) return;
        lastMore_ = more;
        forget();
    }
    // The user chose another folder: the result of the last one would pass for this one's, so it goes.
    // Refused while busy; the same folder again keeps the result.
    void chooseRoot(const std::string& root) {
        if (state().isBusy() || root == lastRoot_) return;
        lastRoot_ = root;
        forget();
    }
    // In every group keeps the newest (or oldest) file and selects the others (see keptCopy for ties).
    void autoSelect(bool keepNewest);
    // In every group with a copy inside `folder`, selects the copies outside it; selects nothing in the
    // other groups. Replaces the selection; answers how many groups have a copy inside `folder`.
    std::int64_t keepIn(const std::string& folder);
    // Groups whose every file is selected: deleting them would keep no copy.
    std::vector<DuplicateGroup> fullySelectedGroups() const;
    // The sum of the selected copies' sizes, kept up to date as the selection changes.
    std::int64_t selectedBytes() const { return selectedBytes_; }
    struct Place {
        std::size_t group;
        std::size_t file;
    };
    // Where the result holds `path`; none when it holds no such copy.
    std::optional<Place> locate(std::string_view path) const;
    // Replaces the selected copies by links ("hard" or "reflink") to the copy each group keeps. The copies
    // linked leave their groups (they waste nothing now), and the banner says what was given back and
    // what was left as it was.
    QFuture<LinkResult> linkSelected(const std::string& kind);

protected:
    std::string task() const override { return "dupes"; }
    std::vector<std::vector<FileItem>> copyGroups(const std::vector<std::string>& paths) const override;
    std::vector<protocol::ScannedFolders> folderGroups(const std::vector<std::string>& paths) const override;
    std::vector<DuplicateGroup> afterDelete(const std::vector<DuplicateGroup>& groups,
                                            const PathSet& removed) const override;
    void resultChanged() override;
    void selectionEdited(const SelectionChange& change) override;

private:
    std::string lastRoot_;
    std::vector<const FileItem*> files_;  // every group's files, one after the other
    std::vector<std::size_t> firstFile_{0};  // per group, its first file's number in files_; then the count
    PathIndex index_;
    std::int64_t selectedBytes_ = 0;
    std::vector<std::string> lastMore_;
};

class AppsNotifier final : public ScanNotifier<std::vector<AppInfo>> {
public:
    using ScanNotifier::ScanNotifier;
    void scan();
    // After an uninstall: the list without that application.
    void removeApp(const AppInfo& app);

protected:
    std::string task() const override { return "apps"; }
    std::vector<AppInfo> afterDelete(const std::vector<AppInfo>& apps, const PathSet&) const override {
        return apps;
    }
};

class DiskNotifier final : public ScanNotifier<DiskNode> {
public:
    using ScanNotifier::ScanNotifier;
    // Walks `path`. The host's saved analysis of it, when there is one, is the result meanwhile (savedAt);
    // the walk's answer replaces it.
    void analyze(const std::string& path);
    // When `path` was analysed before and nothing is shown or running: shows that analysis at once and
    // walks again to check it. For a folder never analysed, nothing happens.
    void showSaved(const std::string& path);
    // While the result is a saved analysis still being checked: when it was made, seconds since the
    // epoch; 0 otherwise.
    std::int64_t savedAt() const { return state().status == ScanStatus::scanning && state().result ? savedAt_ : 0; }
    const std::string& lastRoot() const { return lastRoot_; }
    // The user chose another folder: the result of the last one would pass for this one's, so it goes.
    // Refused while busy; the same folder again keeps the result.
    void chooseRoot(const std::string& root) {
        if (state().isBusy() || root == lastRoot_) return;
        lastRoot_ = root;
        forget();
    }

protected:
    std::string task() const override { return "disk"; }
    std::vector<protocol::SeenItem> seenItems(const std::vector<std::string>& paths) const override;
    DiskNode afterDelete(const DiskNode& node, const PathSet& removed) const override { return withoutPaths(node, removed); }

private:
    using Saved = std::optional<std::pair<DiskNode, std::int64_t>>;
    void walk(const std::string& path, Saved saved);

    std::string lastRoot_;
    std::int64_t savedAt_ = 0;
    std::uint64_t walks_ = 0;  // which walk a saved analysis that comes later belongs to
};

}  // namespace velarin::app
