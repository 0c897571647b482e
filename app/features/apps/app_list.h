#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

#include "app/core/format/localization.h"
#include "app/core/native/records.h"
#include "app/core/theme/theme.h"

namespace velarin::app {

// Whether the list shows `app`: system applications only when not hidden, and with a query only those
// whose name holds it in any letter case (the identifier is not searched).
// `allPackages`: also the installed packages that show no application.
bool appShown(const AppInfo& app, const QString& query, bool hideSystem, bool allPackages = false);
// The same application: same place, same identifier.
bool sameApp(const AppInfo& a, const AppInfo& b);

// The installed applications the filters let through, in the host's order. Icons are decoded once,
// when the applications are set; the rows hold no icon bytes. A screen reader hears each row as its
// name, the system badge, the version and the size.
class AppListModel : public QAbstractListModel {
public:
    // `systemBadge`: the words of the badge on the system's own applications.
    AppListModel(const Localization& loc, QString systemBadge, QObject* parent = nullptr);

    void setApps(const std::vector<AppInfo>& apps);
    // Whether `apps` are the applications set, as the list shows them (icons are not compared).
    bool holds(const std::vector<AppInfo>& apps) const;
    void setFilter(const QString& query, bool hideSystem, bool allPackages = false);
    // Rows of the model are rows shown; -1 when `app` is not shown.
    int rowOf(const AppInfo& app) const;
    const AppInfo& app(int row) const { return all_[shown_[static_cast<std::size_t>(row)]].app; }
    const QImage& icon(int row) const { return all_[shown_[static_cast<std::size_t>(row)]].icon; }
    // The decoded icon of `app` among all applications set, shown or not; a null image when none.
    QImage iconOf(const AppInfo& app) const;
    const QString& systemBadge() const { return badge_; }
    // What a screen reader hears for the row.
    QString accessibleName(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        AppInfo app;
        QImage icon;
    };
    void refilter();

    const Localization& loc_;
    QString badge_;
    std::vector<Entry> all_;
    std::vector<std::size_t> shown_;
    QString query_;
    bool hideSystem_ = true;
    bool allPackages_ = false;
};

// Paints AppListModel rows: icon, name (with a badge for the system's own), version and identifier, size
// and a chevron; the open row tinted. Laid out left to right and mirrored once for right to left.
class AppRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kHeight = 60;  // a 58-pixel row and 2 pixels between rows
    AppRowDelegate(Theme& theme, const Localization& loc, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Theme& theme_;
    const Localization& loc_;
};

// The list of applications: one view, painted rows, nothing built per row. A click, Space or Enter on a
// row opens it (or closes it when it is the open one); the arrows, Page Up/Down, Home and End move the
// current row without opening anything. The open row is the view's selected row, so a screen reader
// hears it as selected, and selecting another row (or unselecting it) opens (or closes) that one.
class AppListView : public QListView {
public:
    AppListView(Theme& theme, const Localization& loc, AppListModel* model, QWidget* parent = nullptr);
    AppListModel& appModel() const { return *model_; }
    // A row was pressed (or selected by assistive technology, or unselected when it was the open one).
    void setPress(std::function<void(int row)> press) { press_ = std::move(press); }
    // Marks `row` as the open one (-1: none) without running the press.
    void showOpen(int row);
    int openRow() const { return open_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }
    void focusInEvent(QFocusEvent* event) override;

private:
    void selectedByOthers(const QItemSelection& selected, const QItemSelection& deselected);

    AppListModel* model_;
    std::function<void(int)> press_;
    bool marking_ = false;
    int open_ = -1;
};

}  // namespace velarin::app
