#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/views/ui/controls.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class DeleteBannerSlot;

class Chip2;
class FileListModel;
class FileListView;
class FolderPill;
class HeroState;
class ResultBanner;
class ScanErrorText;
class ScanningView;
class SelectionBar;
class SlotView;
class ThemedLabel;
class UnreadableNote;

// The two blocks of a file's size bar: its share of the largest file, never under 2 % so the smallest
// still shows, in `sky`; the rest empty.
std::vector<SegmentBar::Segment> sizeBarSegments(double fraction);
// "50 MB" … "5 GB" for a minimum-size choice in mebibytes (1000 of them make the "1 GB").
QString minSizeLabel(int mebibytes, VLContext& context);

// The large-files section: a folder, a minimum size, the scan, the files found narrowed by type, and the
// delete of the selected ones (also those the type filter hides).
class LargeFilesPage : public QWidget {
public:
    static constexpr const char* kFilters[] = {"all", "video", "image", "archive", "disk", "doc", "other"};

    explicit LargeFilesPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    void setRoot(const QString& root);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    void startScan();
    // The selection bar's action: every selected file, shown or hidden by the filter.
    void deleteSelection();
    // The files the filter lets through, in the host's order.
    std::vector<FileItem> visibleFiles() const;

    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    FileListView* list() const { return list_; }
    HeroState* hero() const;
    ScanningView* scanningView() const;
    SelectionBar* bar() const;
    // The failed scan's error under the scan button.
    QString scanError() const;
    ResultBanner* banner() const;
    QString deleteError() const;
    FolderPill& folderPill() const { return *pill_; }
    const std::vector<Chip2*>& sizeChips() const { return sizeChips_; }
    const std::vector<Chip2*>& filterChips() const { return filterChips_; }
    Chip2& hiddenChip() const { return *hiddenChip_; }
    UnreadableNote& unreadableNote() const { return *unreadable_; }
    // "12 hidden folders were not searched"; empty when none were left out.
    QString hiddenNote() const;
    bool filtersShown() const;

private:
    enum class Body { none, scanning, hero, allClear, list };
    void sync();
    void syncHeader(bool hasResults);
    void syncControls(bool hasResults);
    void syncBody(bool hasResults);
    void syncBar(bool hasResults);
    void chooseFolder();

    VLContext& context_;
    QString root_;
    QString filter_ = "all";

    SlotView* header_;
    FolderPill* pill_;
    std::vector<Chip2*> sizeChips_;
    QWidget* filterRow_;
    std::vector<Chip2*> filterChips_;
    Chip2* hiddenChip_;
    UnreadableNote* unreadable_;
    ThemedLabel* hiddenNote_;
    DeleteBannerSlot* banner_;
    SlotView* stopped_;
    ScanErrorText* deleteError_;
    SlotView* body_;
    SlotView* bar_;

    QString subtitle_;
    bool headerHasRescan_ = false;
    Body bodyKind_ = Body::none;
    std::optional<std::vector<FileItem>> shownFiles_;
    QString shownFilter_;
    ScanErrorText* heroError_ = nullptr;
    FileListModel* model_ = nullptr;
    FileListView* list_ = nullptr;
};

}  // namespace velarin::app
