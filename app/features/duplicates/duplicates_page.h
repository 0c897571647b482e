#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/views/ui/vl_context.h"

namespace velarin::app {

class DeleteBannerSlot;

class Chip2;
class DuplicateGroupsModel;
class DuplicateGroupsView;
class FolderPill;
class HeroState;
class ResultBanner;
class ScanErrorText;
class ScanningView;
class SelectionBar;
class SlotView;

// The duplicates section: a folder, the scan for identical files, one card per group of copies, keep
// newest, oldest or the copies in a chosen folder, and the delete of the selected copies, refused while
// any group would lose its last copy.
class DuplicatesPage : public QWidget {
public:
    explicit DuplicatesPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    void setRoot(const QString& root);
    void startScan();
    // The selection bar's action.
    void deleteSelection();

    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    DuplicateGroupsView* list() const { return list_; }
    HeroState* hero() const;
    ScanningView* scanningView() const;
    SelectionBar* bar() const;
    // The failed scan's error under the scan button.
    QString scanError() const;
    ResultBanner* banner() const;
    QString deleteError() const;
    FolderPill& folderPill() const { return *pill_; }
    bool autoSelectShown() const;
    Chip2& keepNewest() const { return *keepNewest_; }
    Chip2& keepOldest() const { return *keepOldest_; }
    Chip2& keepIn() const { return *keepIn_; }
    // "Keep copies in…" once the folder is chosen: selects the copies outside it (see keepIn), and says
    // so when no group has a copy in it.
    void keepCopiesIn(const QString& folder);

private:
    enum class Body { none, scanning, hero, allClear, list };
    void sync();
    void syncHeader(bool hasResults);
    void syncBody(bool hasResults);
    void syncBar(bool hasGroups);
    void chooseFolder();
    void chooseKeptFolder();

    VLContext& context_;
    QString root_;

    SlotView* header_;
    FolderPill* pill_;
    std::vector<QWidget*> autoSelect_;  // the label and the two chips
    Chip2* keepNewest_;
    Chip2* keepOldest_;
    Chip2* keepIn_;
    DeleteBannerSlot* banner_;
    ScanErrorText* deleteError_;
    SlotView* stopped_;
    SlotView* body_;
    SlotView* bar_;

    QString subtitle_;
    bool headerHasRescan_ = false;
    Body bodyKind_ = Body::none;
    std::optional<std::vector<DuplicateGroup>> shownGroups_;
    ScanErrorText* heroError_ = nullptr;
    bool heroScanEnabled_ = false;
    DuplicateGroupsModel* model_ = nullptr;
    DuplicateGroupsView* list_ = nullptr;
};

}  // namespace velarin::app
