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
};

// The parts of a row, in the widget's coordinates, mirrored for right to left.
struct FileRowGeometry {
    QRectF checkbox, icon, texts, trailing, date, size, reveal;
    static FileRowGeometry of(const QRect& row, const FileRowLook& look, bool rtl);
};

int fileRowHeight(bool dense);
void paintFileRow(QPainter& p, const QRect& row, const FileRowLook& look, const VLColors& vl, const Localization& loc,
                  bool rtl);

// One file or folder in a short list: a click toggles, the reveal button shows on hover.
class FileRow : public QWidget {
public:
    FileRow(Theme& theme, const Localization& loc, FileItem item, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setToggle(std::function<void()> toggle);
    void setReveal(std::function<void()> reveal);  // no reveal button when none
    void setSubtitle(const QString& subtitle);
    void setTrailing(QWidget* view);
    void setDense(bool dense);
    const FileItem& item() const { return item_; }
    bool revealShown() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    FileRowLook look() const;
    void place();

    Theme& theme_;
    const Localization& loc_;
    FileItem item_;
    bool selected_ = false;
    bool dense_ = false;
    QString subtitle_;
    std::function<void()> toggle_;
    std::function<void()> reveal_;
    QWidget* trailing_ = nullptr;
    IconGhostButton* revealButton_ = nullptr;
};

// The items of a long file list. Selection lives in a store; the model asks it.
class FileListModel : public QAbstractListModel {
public:
    static constexpr int kItemRole = Qt::UserRole + 1;
    static constexpr int kSelectedRole = Qt::UserRole + 2;

    explicit FileListModel(std::function<bool(const FileItem&)> isSelected, QObject* parent = nullptr);
    void setItems(std::vector<FileItem> items);
    const FileItem& item(int row) const { return items_[static_cast<std::size_t>(row)]; }
    // The selection changed somewhere: repaint every row.
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FileItem> items_;
    std::function<bool(const FileItem&)> isSelected_;
};

// Paints FileListModel rows; a click toggles, a click on the reveal button reveals.
class FileRowDelegate : public QStyledItemDelegate {
public:
    FileRowDelegate(Theme& theme, const Localization& loc, QObject* parent = nullptr);
    void setDense(bool dense) { dense_ = dense; }
    void setToggle(std::function<void(const FileItem&)> toggle) { toggle_ = std::move(toggle); }
    void setReveal(std::function<void(const FileItem&)> reveal) { reveal_ = std::move(reveal); }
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

// A list of thousands of file rows: one view, painted rows of one height, nothing built per row.
class FileListView : public QListView {
public:
    FileListView(Theme& theme, const Localization& loc, FileListModel* model, QWidget* parent = nullptr);
    FileRowDelegate& delegate() { return *delegate_; }

private:
    FileRowDelegate* delegate_;
};

}  // namespace velarin::app
