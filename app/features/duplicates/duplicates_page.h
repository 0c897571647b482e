#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "app/views/ui/more_folders.h"
#include "app/views/ui/scan_frame.h"

namespace velarin::app {

class Chip2;
class DuplicateGroupsModel;
class DuplicateGroupsView;
class FolderPill;
class GhostButton;

// The duplicates section: a folder, the scan for identical files, one card per group of copies, keep
// newest, oldest or the copies in a chosen folder, and the delete of the selected copies, refused while
// any group would lose its last copy.
class DuplicatesPage : public ScanFrame {
public:
    explicit DuplicatesPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    void setRoot(const QString& root);
    void startScan() override;
    // The selection bar's action.
    void deleteSelection();

    // What the page shows now (for tests and the screenshot tool); none when absent.
    DuplicateGroupsView* list() const { return list_; }
    FolderPill& folderPill() const { return *pill_; }
    bool autoSelectShown() const;
    Chip2& keepNewest() const { return *keepNewest_; }
    Chip2& keepOldest() const { return *keepOldest_; }
    Chip2& keepIn() const { return *keepIn_; }
    // "Keep copies in…" once the folder is chosen: selects the copies outside it (see keepIn), and says
    // so when no group has a copy in it.
    void keepCopiesIn(const QString& folder);
    // The selection bar's other actions: the selected copies replaced by links ("hard" or "reflink") to the
    // copy each group keeps, after a confirmation that says what happens.
    void linkSelection(const std::string& kind);
    GhostButton* linkHardButton() const { return linkHard_; }
    GhostButton* linkReflinkButton() const { return linkReflink_; }
    // The folders compared besides the root, and how they are added and removed.
    const std::vector<QString>& moreFolders() const { return more_.folders; }
    void addFolder(const QString& folder);
    void removeFolder(const QString& folder);
    MoreFolders& moreFoldersView() const { return *moreView_; }

protected:
    Facts facts() const override;
    QString title() const override;
    QString subtitleFor(const Facts& facts) const override;
    Phase resultPhase() const override;
    QString bodyKey() const override { return root_.isEmpty() ? "" : "/"; }
    QString scanningTitle() const override;
    std::optional<QString> scanningLabel(const ScanProgress& progress) const override;
    QWidget* makeBody(Phase phase) override;
    void bodyReplaced() override;
    void cancelScan() override;
    bool showsBar(const Facts& facts) const override;
    QString barLabel() const override;
    SelectionBar* makeBar() override;
    std::int64_t selectedBytes() const override;
    void selectionChanged() override;
    void syncControls(const Facts& facts) override;

private:
    DuplicatesNotifier& store() const;
    QWidget* makeControls();
    void chooseFolder();
    void chooseKeptFolder();
    void chooseMoreFolder();

    // The extra folders changed: the scan of the ones before is forgotten.
    void moreChanged();

    QString root_;
    ExtraFolders more_;
    FolderPill* pill_ = nullptr;
    MoreFolders* moreView_ = nullptr;
    GhostButton* linkHard_ = nullptr;
    GhostButton* linkReflink_ = nullptr;
    std::vector<QWidget*> autoSelect_;  // the label and the chips
    Chip2* keepNewest_ = nullptr;
    Chip2* keepOldest_ = nullptr;
    Chip2* keepIn_ = nullptr;
    DuplicateGroupsModel* model_ = nullptr;
    DuplicateGroupsView* list_ = nullptr;
};

}  // namespace velarin::app
