#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/format/localization.h"
#include "app/core/native/records.h"
#include "app/core/theme/theme.h"

namespace velarin::app {

// The first 12 characters of a content hash, or all of a shorter one.
QString shortHash(const std::string& hash);

// Groups of copies as one flat list of rows: each group a header row, then one row per file. Selection
// lives in the store; the model asks it. A row's group is found by a binary search over the groups' first
// rows, so nothing is kept per file.
class DuplicateGroupsModel : public QAbstractListModel {
public:
    struct Row {
        int group;
        int file;  // -1 for the group's header
    };
    DuplicateGroupsModel(const Localization& loc, std::function<bool(const std::string&)> isSelected, QObject* parent = nullptr);
    // Shows `groups`, shared with the store that holds them (never copied); none shows no rows.
    void setGroups(std::shared_ptr<const std::vector<DuplicateGroup>> groups);
    const std::vector<DuplicateGroup>& groups() const;
    Row row(int index) const;
    int groupCount() const { return static_cast<int>(headerRows_.size()) - 1; }
    // The row of group `group`'s header; of the group after the last, the number of rows.
    int headerRow(int group) const { return headerRows_[static_cast<std::size_t>(group)]; }
    int fileRow(int group, int file) const { return headerRow(group) + 1 + file; }
    int filesIn(int group) const { return headerRow(group + 1) - headerRow(group) - 1; }
    const FileItem* file(int index) const;
    bool isSelected(const std::string& path) const { return isSelected_(path); }
    // The selection changed somewhere: every row's tick may have changed.
    void selectionChanged();
    // The tick of the copy at `file` in `group` changed: that row alone.
    void fileChanged(int group, int file);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const Localization& loc_;
    std::function<bool(const std::string&)> isSelected_;
    std::shared_ptr<const std::vector<DuplicateGroup>> groups_;
    std::vector<int> headerRows_{0};  // then the number of rows
};

// Paints a group as a card: the header (copies, size, wasted, hash) and its files as dense file rows.
class DuplicateGroupsDelegate : public QStyledItemDelegate {
public:
    static constexpr int kGap = 12;
    static constexpr int kHeaderHeight = 42;
    static constexpr int kBottomPad = 8;
    static constexpr int kInset = 8;

    DuplicateGroupsDelegate(Theme& theme, const Localization& loc, QObject* parent = nullptr);
    void setToggle(std::function<void(const FileItem&)> toggle) { toggle_ = std::move(toggle); }
    void setReveal(std::function<void(const FileItem&)> reveal) { reveal_ = std::move(reveal); }
    void toggle(const FileItem& file) const {
        if (toggle_) toggle_(file);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    Theme& theme_;
    const Localization& loc_;
    std::function<void(const FileItem&)> toggle_;
    std::function<void(const FileItem&)> reveal_;
};

// Groups in one view at any number, nothing built or measured per row: where a row lies follows from
// its group's number and the files before it (every group has a header of one height and files of one
// height), so opening, scrolling and a tick cost the same at a hundred groups or a hundred thousand. Arrows
// move between rows; Space or Enter toggles the file under the keyboard, and so does a screen reader's
// Toggle on a file's row.
class DuplicateGroupsView : public QListView {
public:
    DuplicateGroupsView(Theme& theme, const Localization& loc, DuplicateGroupsModel* model, QWidget* parent = nullptr);
    DuplicateGroupsDelegate& delegate() { return *delegate_; }
    // Files are ticked, never selected: Ctrl+A selects nothing (see toggleRowsOnAccessibleSelect).
    void selectAll() override {}

    // Where `row` lies in the whole list, from its top; the height of the whole list.
    QRect rowRect(int row) const;
    int contentHeight() const;
    // The row at `y` from the top of the whole list; -1 below the last.
    int rowAt(int y) const;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }

private:
    const DuplicateGroupsModel& groups() const { return *static_cast<const DuplicateGroupsModel*>(model()); }
    int groupTop(int group) const;
    void setHovered(const QModelIndex& index);

    DuplicateGroupsDelegate* delegate_;
    QPersistentModelIndex hovered_;
};

}  // namespace velarin::app
