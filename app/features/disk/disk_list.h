#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// The children of the folder the treemap shows, one row each: name, size on disk, share of the folder,
// files inside. A row is ticked (the store's selection) apart from being the current one; the remainder
// row ("Other") cannot be ticked. Largest first until a header sorts by another column.
class DiskListModel : public QAbstractTableModel {
public:
    enum Column { name, size, share, files, columnCount_ };
    static constexpr int kSelectedRole = Qt::UserRole + 2;
    static constexpr int kShareRole = Qt::UserRole + 3;

    DiskListModel(VLContext& context, std::function<bool(const DiskNode&)> isSelected, QObject* parent = nullptr);
    // The folder whose children are listed; none lists nothing. The rows point into it.
    void setFolder(const DiskNode* folder);
    const DiskNode& node(int row) const { return *rows_[static_cast<std::size_t>(row)]; }
    // The row of the child with this path; -1 when none.
    int rowOf(const std::string& path) const;
    // The selection changed somewhere: repaint every row.
    void selectionChanged();
    static bool tickable(const DiskNode& node) { return !node.isOther && !node.path.empty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    double shareOf(const DiskNode& node) const;

    VLContext& context_;
    std::function<bool(const DiskNode&)> isSelected_;
    const DiskNode* folder_ = nullptr;
    std::vector<const DiskNode*> rows_;
};

// The list beside the treemap. A click selects a row (it becomes the current one, as in a file manager);
// Enter or a double click opens a folder; the check box, Space or Ctrl+click ticks a row; Ctrl+Enter
// reveals the item, Backspace goes up; a screen reader's Toggle ticks too.
class DiskListView : public QTreeView {
public:
    using Action = std::function<void(const DiskNode&)>;
    static constexpr int kMinimumWidth = 390;
    DiskListView(VLContext& context, DiskListModel* model, Action toggle, Action open, Action reveal,
                 std::function<void()> up, QWidget* parent = nullptr);
    DiskListModel& diskModel() const { return *model_; }
    // Makes the row of `path` the current one and scrolls it into view.
    void showRow(const std::string& path);
    void selectAll() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }

private:
    void restyle();
    // Whether `point` (in the viewport) falls on a row's check box.
    bool onCheckBox(QPoint point) const;

    VLContext& context_;
    DiskListModel* model_;
    Action toggle_;
    Action open_;
    Action reveal_;
    std::function<void()> up_;
    bool afterDoubleClick_ = false;
};

}  // namespace velarin::app
