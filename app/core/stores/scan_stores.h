#pragma once

#include <string>
#include <vector>

#include "app/core/stores/disk_tree.h"
#include "app/core/stores/scan_notifier.h"

namespace velarin::app {

class JunkNotifier final : public ScanNotifier<JunkReport> {
public:
    using ScanNotifier::ScanNotifier;
    void scan();
    // Selects every item of the category, or deselects them all when all are selected already.
    void toggleCategory(const JunkCategory& category);
    std::int64_t selectedBytes() const;

protected:
    std::string task() const override { return "junk"; }
    OrderedSet defaultSelection(const JunkReport& report) const override;
    std::vector<FileItem> scannedItems(const std::vector<std::string>& paths) const override;
    JunkReport afterDelete(const JunkReport& report, const PathSet& removed) const override;
};

class LargeFilesNotifier final : public ScanNotifier<std::vector<FileItem>> {
public:
    using ScanNotifier::ScanNotifier;
    // `hidden`: also enter hidden folders. `type` (a file type, empty for all): only files of that type,
    // chosen by the host before it cuts its list to the largest.
    void scan(const std::string& root, std::int64_t minSize, bool hidden = false, const std::string& type = {});
    const std::string& lastRoot() const { return lastRoot_; }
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
    std::vector<FileItem> afterDelete(const std::vector<FileItem>& items, const PathSet& removed) const override;

private:
    std::string lastRoot_;
    std::string lastType_;
};

class DuplicatesNotifier final : public ScanNotifier<std::vector<DuplicateGroup>> {
public:
    using ScanNotifier::ScanNotifier;
    void scan(const std::string& root);
    const std::string& lastRoot() const { return lastRoot_; }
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

protected:
    std::string task() const override { return "dupes"; }
    std::vector<std::vector<FileItem>> copyGroups(const std::vector<std::string>& paths) const override;
    std::vector<DuplicateGroup> afterDelete(const std::vector<DuplicateGroup>& groups,
                                            const PathSet& removed) const override;

private:
    std::string lastRoot_;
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
    void analyze(const std::string& path);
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
    DiskNode afterDelete(const DiskNode& node, const PathSet& removed) const override { return withoutPaths(node, removed); }

private:
    std::string lastRoot_;
};

}  // namespace velarin::app
