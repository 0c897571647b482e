#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/format/localization.h"
#include "app/core/native/records.h"
#include "app/core/theme/theme.h"
#include "app/views/ui/accessibility.h"

namespace velarin::app {

class IconGhostButton;

// How one file row looks; shared by the row widget and the list delegate so both draw the same.
struct FileRowLook {
    const FileItem& item;
    bool selected = false;
    bool hovered = false;
    bool dense = false;
    QString subtitle;       // shortPath(item.path, 90) when empty
    int trailingWidth = 0;  // room kept for a trailing view
    bool withDate = false;  // a dense row shows the date too
    // Where a name or subtitle too long for the row is cut; paths cut in the middle keep their distinctive end.
    Qt::TextElideMode elide = Qt::ElideRight;
};

// The parts of a row, in the widget's coordinates, mirrored for right to left.
struct FileRowGeometry {
    QRectF checkbox, icon, texts, trailing, date, size, reveal;
    static FileRowGeometry of(const QRect& row, const FileRowLook& look, bool rtl);
};

// A row's tick box, 18 px square in the middle of `box`: filled in the accent colour with a check when on.
void paintCheckbox(QPainter& p, const QRectF& box, bool on, const VLColors& vl);

int fileRowHeight(bool dense);
void paintFileRow(QPainter& p, const QRect& row, const FileRowLook& look, const VLColors& vl, const Localization& loc,
                  bool rtl);

// The name a screen reader gives a row: the name, then the size (and the date when the row shows it).
QString fileRowAccessibleName(const FileItem& item, bool dense, const Localization& loc);

// One file or folder in a short list: a click toggles, the reveal button shows on hover. To the keyboard
// it is a check box (Tab, Space or Enter toggles, arrows move to the rows beside it, and its reveal button
// follows it in the Tab order while it has the focus).
class FileRow : public QWidget, public AccessibleControl {
public:
    FileRow(Theme& theme, const Localization& loc, FileItem item, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setToggle(std::function<void()> toggle);
    void setReveal(std::function<void()> reveal);  // no reveal button when none
    void setSubtitle(const QString& subtitle);
    void setTrailing(QWidget* view);
    void setDense(bool dense);
    void setElideMode(Qt::TextElideMode mode);
    const FileItem& item() const { return item_; }
    bool revealShown() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return fileRowAccessibleName(item_, dense_, loc_); }
    QString accessibleHelp() const override { return QString::fromStdString(item_.path); }
    QAccessible::State accessibleStates() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileRowLook look() const;
    void place();
    // The reveal button shows while the pointer is over the row or the keyboard is on it.
    void syncReveal();

    Theme& theme_;
    const Localization& loc_;
    FileItem item_;
    bool selected_ = false;
    bool dense_ = false;
    bool hovered_ = false;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    QString subtitle_;
    std::function<void()> toggle_;
    std::function<void()> reveal_;
    QWidget* trailing_ = nullptr;
    IconGhostButton* revealButton_ = nullptr;
};

// The items of a long file list. Selection lives in a store; the model asks it. Each row is a checkable
// item to a screen reader, named by fileRowAccessibleName when a localisation is given.
class FileListModel : public QAbstractListModel {
public:
    static constexpr int kItemRole = Qt::UserRole + 1;
    static constexpr int kSelectedRole = Qt::UserRole + 2;

    explicit FileListModel(std::function<bool(const FileItem&)> isSelected, QObject* parent = nullptr);
    // The language of the rows' accessible names (sizes and dates); the plain name without one.
    void setLocalization(const Localization* loc) { loc_ = loc; }
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setItems(std::vector<FileItem> items);
    const FileItem& item(int row) const { return items_[static_cast<std::size_t>(row)]; }
    // The selection changed somewhere: repaint every row.
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FileItem> items_;
    std::function<bool(const FileItem&)> isSelected_;
    const Localization* loc_ = nullptr;
};

// Paints FileListModel rows; a click toggles, a click on the reveal button reveals.
class FileRowDelegate : public QStyledItemDelegate {
public:
    FileRowDelegate(Theme& theme, const Localization& loc, QObject* parent = nullptr);
    void setDense(bool dense) { dense_ = dense; }
    void setToggle(std::function<void(const FileItem&)> toggle) { toggle_ = std::move(toggle); }
    void setReveal(std::function<void(const FileItem&)> reveal) { reveal_ = std::move(reveal); }
    void toggle(const FileItem& item) const {
        if (toggle_) toggle_(item);
    }
    void reveal(const FileItem& item) const {
        if (reveal_) reveal_(item);
    }
    // Paints a view of each row's item in `width` pixels kept before the date and size.
    using TrailingPainter = std::function<void(QPainter&, const QRectF&, const FileItem&)>;
    void setTrailing(int width, TrailingPainter paint) {
        trailingWidth_ = width;
        trailing_ = std::move(paint);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    Theme& theme_;
    const Localization& loc_;
    bool dense_ = false;
    std::function<void(const FileItem&)> toggle_;
    std::function<void(const FileItem&)> reveal_;
    int trailingWidth_ = 0;
    TrailingPainter trailing_;
};

// A list of thousands of file rows: one view, painted rows of one height, nothing built per row. The
// keyboard moves a current row (arrows, Page Up/Down, Home/End) marked by the focus ring; Space or Enter
// toggles it, Ctrl+Enter reveals it. A screen reader's Toggle on a row toggles it too.
class FileListView : public QListView {
public:
    FileListView(Theme& theme, const Localization& loc, FileListModel* model, QWidget* parent = nullptr);
    FileRowDelegate& delegate() { return *delegate_; }
    // Rows are ticked, never selected: Ctrl+A selects nothing (see toggleRowsOnAccessibleSelect).
    void selectAll() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }
    void focusInEvent(QFocusEvent* event) override;

private:
    FileRowDelegate* delegate_;
};

}  // namespace velarin::app
