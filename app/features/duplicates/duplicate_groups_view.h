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
// lives in the store; the model asks it.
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
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    // The row of group `group`'s header.
    int headerRow(int group) const { return headerRows_[static_cast<std::size_t>(group)]; }
    const FileItem* file(int index) const;
    bool isSelected(const std::string& path) const { return isSelected_(path); }
    // The selection changed somewhere: repaint every row.
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const Localization& loc_;
    std::function<bool(const std::string&)> isSelected_;
    std::shared_ptr<const std::vector<DuplicateGroup>> groups_;
    std::vector<Row> rows_;
    std::vector<int> headerRows_;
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

// Thousands of groups in one view, nothing built per row. Arrows move between rows; Space or Enter
// toggles the file under the keyboard, and so does a screen reader's Toggle on a file's row.
class DuplicateGroupsView : public QListView {
public:
    DuplicateGroupsView(Theme& theme, const Localization& loc, DuplicateGroupsModel* model, QWidget* parent = nullptr);
    DuplicateGroupsDelegate& delegate() { return *delegate_; }
    // Files are ticked, never selected: Ctrl+A selects nothing (see toggleRowsOnAccessibleSelect).
    void selectAll() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }

private:
    DuplicateGroupsDelegate* delegate_;
};

}  // namespace velarin::app
