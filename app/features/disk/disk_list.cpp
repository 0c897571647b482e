/*
 * Shows the children of one folder as a flat, sortable table and turns clicks and keys into
 * callbacks to tick, open, reveal or go up. The model keeps pointers into a tree it does not own
 * and asks a callback whether a row is ticked, so the ticks live elsewhere and selectionChanged()
 * has to be called after they change. The delegate paints the rows from the model's roles, and the
 * view's hit test shares its check box geometry, so what is drawn and what reacts stay together.
 * Opening and going up are left to the callbacks; setFolder() then brings in the new rows.
 */
#include "app/features/disk/disk_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

#include "app/core/format/format.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

constexpr int kRowHeight = 40;
// Width in pixels of the share bar; the percentage beside it gets its room from the same number,
// so the two cannot overlap when it changes.
constexpr double kShareBar = 40;

// The remainder row takes a translated title in place of the node's own name. Display, speech and
// painting get their text through here.
QString nameOf(const DiskNode& node, const VLContext& context) {
    return node.isOther ? context.tr("disk.other") : QString::fromStdString(node.name);
}

// A stretch of the name cell from its start edge (the right one in right-to-left).
QRectF fromStart(const QRectF& cell, bool rtl, double offset, double width) {
    // For a cell from 0 to 200, offset 8 and width 20 give 8 to 28 in left-to-right and 172 to 192
    // in right-to-left.
    return rtl ? QRectF(cell.right() - offset - width, cell.top(), width, cell.height())
               : QRectF(cell.left() + offset, cell.top(), width, cell.height());
}

// The check box painted at the start of the name cell.
QRectF checkBoxIn(const QRectF& cell, bool rtl) { return fromStart(cell, rtl, 8, 20); }

// Paints the rows in the theme's colours: the tick, icon and name; the figures at the cell's far end.
class DiskRowDelegate : public QStyledItemDelegate {
public:
    DiskRowDelegate(VLContext& context, QObject* parent) : QStyledItemDelegate(parent), context_(context) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked: this delegate works only on a view whose model is a DiskListModel
        // itself, not a proxy around one.
        const auto* model = static_cast<const DiskListModel*>(index.model());
        const DiskNode& node = model->node(index.row());
        const VLColors& vl = context_.theme().vl();
        const bool rtl = option.direction == Qt::RightToLeft;
        const bool ticked = index.data(DiskListModel::kSelectedRole).toBool();
        const QRectF cell = QRectF(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The current row (a click, the keys, a search) shows as selected even while the keyboard is
        // elsewhere; a tick has its own colour.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Compares rows, not whole indexes, so that every cell of the current row gets the tint
        // and not just the one that holds the index.
        const bool current = view != nullptr && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
        if (ticked || current || (option.state & QStyle::State_MouseOver)) {
            // A row can be ticked, current and under the mouse at once; the tick wins, then the
            // current row, then the hover.
            QColor tint = ticked ? vl::accent : current ? vl::sky : vl.textFaint;
            tint.setAlphaF(ticked ? 0.14f : current ? 0.12f : 0.08f);
            p->fillRect(cell, tint);
        }
        // The sides are already swapped for right-to-left here. AlignAbsolute stops Qt from
        // mirroring them a second time.
        const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const Qt::Alignment end = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
        const QString text = index.data(Qt::DisplayRole).toString();
        switch (index.column()) {
            case DiskListModel::name: {
                // Offsets count from the start edge: check box 8 to 28, icon 36 to 56, name from
                // 64. A 200 px cell leaves 130 px for the name, with 6 px free at the far end.
                auto at = [&](double offset, double width) { return fromStart(cell, rtl, offset, width); };
                if (DiskListModel::tickable(node)) paintCheckbox(*p, checkBoxIn(cell, rtl), ticked, vl);
                const Icon icon = node.isOther ? Icon::unfoldMore : node.isDir ? Icon::folder : Icon::plainFile;
                paintIcon(*p, at(36, 20), icon, 18, node.isDir ? vl::sky : vl.textDim);
                p->setFont(uiFont(9.5, node.isOther ? QFont::Normal : QFont::DemiBold));
                p->setPen(node.isOther ? vl.textDim : vl.text);
                const QRectF room = at(64, std::max(0.0, cell.width() - 70));
                // A name keeps its own direction in either language: ".cache" never becomes "cache.".
                p->drawText(room, start,
                            QChar(0x2068) + p->fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(room.width())) +
                                QChar(0x2069));
                // The mark takes the strip from 22 to 34 px, raised by 10 px, so it sits above the
                // gap between check box and icon and needs no column of its own.
                if (node.incomplete) {
                    p->setPen(vl::amber);
                    p->drawText(at(22, 12).translated(0, -10), Qt::AlignCenter, QStringLiteral("!"));
                }
                if (option.state & QStyle::State_HasFocus) {  // the keyboard's current row
                    QPainterPath ring;
                    ring.addRoundedRect(cell.adjusted(1, 2, -1, -2), 8, 8);
                    paintFocusRing(*p, ring);
                }
                break;
            }
            case DiskListModel::share: {
                const double share = index.data(DiskListModel::kShareRole).toDouble();
                // The bar sits 8 px from the cell's far end, centred on the row's height.
                const QRectF bar(rtl ? cell.left() + 8 : cell.right() - 8 - kShareBar, cell.center().y() - 3, kShareBar, 6);
                p->setPen(Qt::NoPen);
                p->setBrush(vl.border);
                p->drawRoundedRect(bar, 3, 3);
                // Anything with a size shows at least 3 % of the bar, or 1.2 px of 40; a share of
                // 0.001 would otherwise be invisible. Empty nodes show no fill, and a share above
                // 1 stops at the full bar.
                const double filled = std::clamp(share, node.size > 0 ? 0.03 : 0.0, 1.0) * bar.width();
                p->setBrush(vl::sky);
                p->drawRoundedRect(rtl ? QRectF(bar.right() - filled, bar.top(), filled, bar.height())
                                       : QRectF(bar.left(), bar.top(), filled, bar.height()),
                                   3, 3);
                p->setFont(uiFont(9));
                p->setPen(vl.textDim);
                // Keeps 54 px clear on the bar's side: 8 for the margin, 40 for the bar and 6
                // between bar and text.
                const QRectF room = cell.adjusted(rtl ? kShareBar + 14 : 4, 0, rtl ? -4 : -(kShareBar + 14), 0);
                p->drawText(room, end, text);
                break;
            }
            default:
                p->setFont(uiFont(9));
                p->setPen(index.column() == DiskListModel::size ? vl.text : vl.textDim);
                p->drawText(cell.adjusted(6, 0, -10, 0), end, text);
                break;
        }
        p->restore();
    }

    // The view uses uniform row heights, so it takes one row's height for the whole list; this
    // must not come to depend on the index.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }

private:
    VLContext& context_;
};

// The column titles in the theme's colours, with the sort arrow drawn after the title instead of over it
// (the style puts it at the section's edge, on top of a title that fills the section).
class DiskListHeader : public QHeaderView {
public:
    static constexpr double kArrowRoom = 14;  // the arrow and the gap before it
    static constexpr double kPadding = 8;

    DiskListHeader(VLContext& context, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), context_(context) {}

    // The view measures titles with this same font to set the column widths, so painting and
    // measuring have to keep sharing it.
    static QFont font() { return uiFont(9, QFont::DemiBold); }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        const VLColors& vl = context_.theme().vl();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(vl.border);
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->setFont(font());
        p->setPen(vl.textDim);
        const QRectF room = QRectF(rect).adjusted(kPadding, 0, -kPadding, -1);
        const QString title = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
        // The arrow's room is taken off before the title is shortened, so a long title cannot push
        // the arrow out. An 84 px section has 68 px inside its padding, leaving 54 for a sorted
        // title; the arrow then covers 5 to 13 px past the title's end.
        const double roomForTitle = std::max(0.0, room.width() - (sorted ? kArrowRoom : 0));
        const QString shown = p->fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(roomForTitle));
        const double width = std::min(roomForTitle, static_cast<double>(p->fontMetrics().horizontalAdvance(shown)));
        p->drawText(room, Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
        if (sorted) {
            // A small chevron just past the title's end: down for largest (or last) first.
            const double x = rtl ? room.right() - width - kArrowRoom / 2 - 2 : room.left() + width + kArrowRoom / 2 + 2;
            const double y = room.center().y();
            // y grows downwards, so a positive dy puts the tip below the two ends and the chevron
            // points down.
            const double dy = sortIndicatorOrder() == Qt::DescendingOrder ? 2 : -2;
            QPainterPath arrow;
            arrow.moveTo(x - 4, y - dy);
            arrow.lineTo(x, y + dy);
            arrow.lineTo(x + 4, y - dy);
            p->setPen(QPen(vl.textDim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(arrow);
        }
        p->restore();
    }

private:
    VLContext& context_;
};

}  // namespace

// --- DiskListModel

DiskListModel::DiskListModel(VLContext& context, std::function<bool(const DiskNode&)> isSelected, QObject* parent)
    : QAbstractTableModel(parent), context_(context), isSelected_(std::move(isSelected)) {}

// The rows point into folder->children, so that tree must stay alive and unchanged until another
// folder, or null for an empty list, is set. Rows start in the order of the children; sort() is
// what reorders them.
void DiskListModel::setFolder(const DiskNode* folder) {
    beginResetModel();
    folder_ = folder;
    rows_.clear();
    if (folder != nullptr)
        for (const DiskNode& child : folder->children) rows_.push_back(&child);
    endResetModel();
}

// Gives -1 for a path that is not listed. An empty path is refused first, since it would match any
// row that has no path of its own.
int DiskListModel::rowOf(const std::string& path) const {
    if (path.empty()) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->path == path) return static_cast<int>(i);
    return -1;
}

// The model stores no ticks, so it cannot notice a change: this tells the view to ask again for
// every cell. An empty list has no valid corner indexes to report, hence the check.
void DiskListModel::selectionChanged() {
    if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {kSelectedRole, Qt::CheckStateRole});
}

// A valid parent has no rows, which is what makes this a flat list in a tree view; otherwise each
// row would seem to contain the whole list again.
int DiskListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
int DiskListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

double DiskListModel::shareOf(const DiskNode& node) const {
    // An empty or absent folder gives 0 instead of a division by zero. A node of 250 bytes in a
    // folder of 1000 gives 0.25.
    return folder_ != nullptr && folder_->size > 0 ? static_cast<double>(node.size) / static_cast<double>(folder_->size) : 0.0;
}

QVariant DiskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DiskNode& n = node(index.row());
    const Localization& loc = context_.loc();
    // Rows that cannot be ticked never reach the callback, and without a callback nothing counts
    // as ticked.
    const bool ticked = tickable(n) && isSelected_ && isSelected_(n);
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case name: return nameOf(n, context_);
                case size: return fmtBytes(n.size, loc);
                case share: return fmtPercent(shareOf(n), loc);
                case files: return n.isDir ? fmtCount(n.files, loc) : QString();
                default: return {};
            }
        case Qt::AccessibleTextRole: {
            // The name cell speaks for the whole row: name, size, share and, for a folder that has
            // files, their count. The other cells say just their own figure.
            if (index.column() != name) return data(index, Qt::DisplayRole);
            QString said = nameOf(n, context_) + ", " + fmtBytes(n.size, loc) + ", " + fmtPercent(shareOf(n), loc);
            if (n.isDir && n.files > 0) said += ", " + trCount("common.files", n.files, loc);
            return said;
        }
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: return QString::fromStdString(n.path);
        case kSelectedRole: return ticked;
        case kShareRole: return shareOf(n);
        case Qt::CheckStateRole:
            // An invalid value, unlike Unchecked, means that the cell has no check box at all.
            if (index.column() != name || !tickable(n)) return {};
            return ticked ? Qt::Checked : Qt::Unchecked;
        default: return {};
    }
}

QVariant DiskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    // Indexed by column number, so the order must follow the model's column constants.
    static const char* const kKeys[] = {"disk.columns.name", "disk.columns.size", "disk.columns.share", "disk.columns.files"};
    return section >= 0 && section < columnCount_ ? context_.tr(kKeys[section]) : QVariant();
}

Qt::ItemFlags DiskListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The remaining rows can still be selected and made current; they only lack the check box.
    if (index.column() == name && tickable(node(index.row()))) f |= Qt::ItemIsUserCheckable;
    return f;
}

void DiskListModel::sort(int column, Qt::SortOrder order) {
    if (folder_ == nullptr) return;
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<const DiskNode*> nodes;
    // Remembers the nodes behind the persistent indexes while the row numbers still mean the old
    // order; after the sort those numbers would point at other nodes.
    for (const QModelIndex& i : before) nodes.push_back(rows_[static_cast<std::size_t>(i.row())]);
    // The remainder stays last whatever the order: it stands for many small things, not one.
    auto key = [column](const DiskNode* a, const DiskNode* b) {
        if (a->isOther != b->isOther) return b->isOther;
        // Share has no case of its own: all rows are divided by the same folder size, so ordering
        // by bytes orders by share too.
        switch (column) {
            case name: return QString::fromStdString(a->name).compare(QString::fromStdString(b->name), Qt::CaseInsensitive) < 0;
            case files: return a->files < b->files;
            default: return a->size < b->size;
        }
    };
    // Descending order swaps the arguments instead of negating the result, because a negated
    // "less" would call equal rows smaller than each other, which the sort does not allow. The
    // remainder is settled before the swap, or descending order would put it first. Equal rows
    // keep their earlier order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const DiskNode* a, const DiskNode* b) {
        if (a->isOther != b->isOther) return b->isOther;
        return order == Qt::AscendingOrder ? key(a, b) : key(b, a);
    });
    QModelIndexList after;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // Finds where each remembered node went: one that moved from row 2 to row 0 gets an index
        // in row 0, same column. This keeps the current row on its node rather than on its old
        // position.
        const auto row = std::find(rows_.begin(), rows_.end(), nodes[k]) - rows_.begin();
        after.push_back(index(static_cast<int>(row), before[static_cast<int>(k)].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// --- DiskListView

DiskListView::DiskListView(VLContext& context, DiskListModel* model, Action toggle, Action open, Action reveal,
                           std::function<void()> up, QWidget* parent)
    : QTreeView(parent), context_(context), model_(model), toggle_(std::move(toggle)), open_(std::move(open)),
      reveal_(std::move(reveal)), up_(std::move(up)) {
    // The model comes before the header set-up below, since resize modes and widths for single
    // columns need sections that exist.
    setModel(model);
    setItemDelegate(new DiskRowDelegate(context, this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setHeader(new DiskListHeader(context, this));
    QHeaderView* head = header();
    head->setStretchLastSection(false);
    // The figures keep fixed widths (their title and its sort arrow, or more); the name takes the rest.
    head->setMinimumSectionSize(40);
    head->setSectionResizeMode(QHeaderView::Fixed);
    head->setSectionResizeMode(DiskListModel::name, QHeaderView::Stretch);
    const QFontMetrics metrics(DiskListHeader::font());
    const int widths[] = {0, 84, 88, 64};
    // Comes to 32 px: padding on both sides, the arrow and 2 spare. A 60 px size title then needs
    // 92 and beats the fixed 84, while a 40 px one needs 72 and the column stays at 84.
    const int around = static_cast<int>(2 * DiskListHeader::kPadding + DiskListHeader::kArrowRoom) + 2;
    for (int column = DiskListModel::size; column < DiskListModel::columnCount_; ++column)
        head->resizeSection(column, std::max(widths[column], metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal,
                                                                                                          Qt::DisplayRole).toString()) + around));
    // Room for a name of about twenty characters beside the figures, in the smallest window too.
    setMinimumWidth(kMinimumWidth);
    head->setSectionsMovable(false);
    head->setHighlightSections(false);
    setSortingEnabled(true);
    // Sets the arrow to largest first and sorts what the model already holds; with no folder yet,
    // sort() returns at once.
    sortByColumn(DiskListModel::size, Qt::DescendingOrder);
    themeScrollBars(this, context.theme());
    restyle();
    QObject::connect(&context.theme(), &Theme::changed, this, [this] { restyle(); });
    toggleRowsOnAccessibleSelect(*this, [this](const QModelIndex& index) {
        // A row comes selected with each of its cells: it is ticked once.
        if (index.column() != DiskListModel::name) return;
        const DiskNode& node = model_->node(index.row());
        if (DiskListModel::tickable(node) && toggle_) toggle_(node);
    });
}

// The header's colours are written into its style sheet as text, so a theme change has to build it
// again. The rows read the theme as they paint and need only a repaint. HexArgb keeps the colours'
// transparency.
void DiskListView::restyle() {
    const VLColors& vl = context_.theme().vl();
    header()->setStyleSheet(QStringLiteral("QHeaderView { background: transparent; border: none; }"
                                           "QHeaderView::section { background: transparent; color: %1; border: none;"
                                           " border-bottom: 1px solid %2; padding: 6px 8px; font-weight: 600; }")
                                .arg(vl.textDim.name(QColor::HexArgb), vl.border.name(QColor::HexArgb)));
    viewport()->update();
}

// Makes the row current and scrolls to it, without ticking it. A path that is not in this folder
// leaves the current row alone.
void DiskListView::showRow(const std::string& path) {
    const int row = model_->rowOf(path);
    if (row < 0) return;
    const QModelIndex index = model_->index(row, DiskListModel::name);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void DiskListView::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter arrives with the keypad modifier; removing it lets that key match the
    // same cases as Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const QModelIndex current = currentIndex();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Handled before the current row is looked at, so going up works in an empty folder too.
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        if (up_) up_();
        return;
    }
    if (current.isValid() && (key == Qt::Key_Space || enter)) {
        const DiskNode& node = model_->node(current.row());
        if (enter && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
            if (reveal_ && !node.path.empty()) reveal_(node);
            // The key is used up even when the row has no path to reveal, so it does not go on to
            // the tree view's own handling.
            return;
        }
        if (mods == Qt::NoModifier) {
            if (enter) {
                // Files and the remainder are passed on as well as folders; what opening means for
                // them is up to the callback.
                if (open_) open_(node);
            } else if (DiskListModel::tickable(node) && toggle_) {
                toggle_(node);
            }
            // Plain Space on a row that cannot be ticked ends here too. Other combinations, such
            // as Shift+Space, go on to the tree view.
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

bool DiskListView::onCheckBox(QPoint point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || index.column() != DiskListModel::name) return false;
    // A few pixels of slack around the box: it is small, and a near miss should not open a folder.
    const QRectF box = checkBoxIn(QRectF(visualRect(index)), layoutDirection() == Qt::RightToLeft).adjusted(-6, 0, 6, 0);
    // The target is the box's 20 px plus 6 on each side, 2 to 34 px from the start edge, over the
    // full row height. It tests position only, so callers still check whether the row can be
    // ticked.
    return box.contains(QPointF(point));
}

void DiskListView::mouseReleaseEvent(QMouseEvent* event) {
    // Reads and clears the flag in one step. A double click arrives as press, release, double
    // click, release; without this the last release would tick a third time on the check box.
    if (std::exchange(afterDoubleClick_, false)) return;  // the double click's own release
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // A click selects the row, as in a file manager; the check box or Ctrl+click ticks it.
        setCurrentIndex(model_->index(index.row(), DiskListModel::name));
        const DiskNode& node = model_->node(index.row());
        const bool tick = onCheckBox(event->position().toPoint()) ||
                          (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (tick && DiskListModel::tickable(node) && toggle_) toggle_(node);
        viewport()->update();
        return;
    }
    if (event->button() == Qt::RightButton && index.isValid()) {
        const DiskNode& node = model_->node(index.row());
        // Right click reveals the row's file directly; it neither moves the current row nor
        // changes a tick.
        if (reveal_ && !node.path.empty()) reveal_(node);
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void DiskListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // Set before any callback runs, and only for a double click handled here, so the release
        // that follows is the one skipped.
        afterDoubleClick_ = true;
        const DiskNode& node = model_->node(index.row());
        // On the check box the second click is a second tick; elsewhere the double click opens a folder.
        if (onCheckBox(event->position().toPoint()) || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            if (DiskListModel::tickable(node) && toggle_) toggle_(node);
        } else if (open_) {
            open_(node);
        }
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void DiskListView::resizeEvent(QResizeEvent* event) {
    // A narrow list gives the names the room of the file counts (a folder's row still says them aloud).
    setColumnHidden(DiskListModel::files, event->size().width() < 480);
    QTreeView::resizeEvent(event);
}

// Space and Enter act on the current row, so giving the list one here makes them work as soon as
// it gets the focus. A row that is already current is kept, and an empty list stays without one.
void DiskListView::focusInEvent(QFocusEvent* event) {
    // The keyboard starts on the first row.
    if (!currentIndex().isValid() && model_->rowCount() > 0) setCurrentIndex(model_->index(0, DiskListModel::name));
    QTreeView::focusInEvent(event);
}

}  // namespace velarin::app
