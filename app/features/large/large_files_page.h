#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/views/ui/controls.h"
#include "app/views/ui/more_folders.h"
#include "app/views/ui/scan_frame.h"

namespace velarin::app {

class Chip2;
class FileListModel;
class FileListView;
class FolderPill;
class SearchField;
class ThemedLabel;
class UnreadableNote;

// The two blocks of a file's size bar: its share of the largest file, never under 2 % so the smallest
// still shows, in `sky`; the rest empty.
std::vector<SegmentBar::Segment> sizeBarSegments(double fraction);
// "50 MB" … "5 GB" for a minimum-size choice in mebibytes (1000 of them make the "1 GB").
QString minSizeLabel(int mebibytes, VLContext& context);

// The large-files section: a folder, a minimum size, the scan, the files found narrowed by type, and the
// delete of the ticked ones. A file the filter or the search hides is unticked: nothing out of sight goes.
class LargeFilesPage : public ScanFrame {
public:
    static constexpr const char* kFilters[] = {"all", "video", "image", "archive", "disk", "doc", "other"};

    explicit LargeFilesPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    void setRoot(const QString& root);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    // Narrows the files shown to those whose name holds `query`, in any case; empty shows all.
    void setQuery(const QString& query);
    SearchField& search() const { return *search_; }
    void startScan() override;
    // The selection bar's action: the ticked files, all of them in the list.
    void deleteSelection();
    // The files the type filter and the search let through, in the host's order.
    std::vector<FileItem> visibleFiles() const;

    // What the page shows now (for tests and the screenshot tool); none when absent.
    FileListView* list() const { return list_; }
    FolderPill& folderPill() const { return *pill_; }
    // The folders searched besides the root, and how they are added and removed.
    const std::vector<QString>& moreFolders() const { return more_.folders; }
    void addFolder(const QString& folder);
    void removeFolder(const QString& folder);
    MoreFolders& moreFoldersView() const { return *moreView_; }
    const std::vector<Chip2*>& sizeChips() const { return sizeChips_; }
    const std::vector<Chip2*>& filterChips() const { return filterChips_; }
    Chip2& hiddenChip() const { return *hiddenChip_; }
    UnreadableNote& unreadableNote() const { return *unreadable_; }
    // "12 hidden folders were not searched"; empty when none were left out.
    QString hiddenNote() const;
    bool filtersShown() const;

protected:
    Facts facts() const override;
    QString title() const override;
    QString subtitleFor(const Facts& facts) const override;
    Phase resultPhase() const override;
    QString bodyKey() const override;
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
    QWidget* searchField() const override;

private:
    LargeFilesNotifier& store() const;
    QWidget* makeControls();
    QWidget* makeList(const std::vector<FileItem>& visible);
    void chooseFolder();
    void chooseMoreFolder();
    // The extra folders changed: the scan of the ones before is forgotten.
    void moreChanged();
    // Unticks the files the filter and the search hide. Left alone while a scan or a delete runs.
    void keepTicksInSight();

    QString root_;
    ExtraFolders more_;
    MoreFolders* moreView_ = nullptr;
    QString filter_ = "all";
    QString query_;
    SearchField* search_ = nullptr;

    FolderPill* pill_ = nullptr;
    std::vector<Chip2*> sizeChips_;
    QWidget* filterRow_ = nullptr;
    std::vector<Chip2*> filterChips_;
    Chip2* hiddenChip_ = nullptr;
    UnreadableNote* unreadable_ = nullptr;
    ThemedLabel* hiddenNote_ = nullptr;
    FileListModel* model_ = nullptr;
    FileListView* list_ = nullptr;
};

}  // namespace velarin::app
