/*
 * Shows groups of identical files as cards in one scrolling list. The model flattens the groups
 * into numbered rows, a header followed by its files; the view turns row numbers into positions
 * and back by arithmetic, and the delegate paints each row as a slice of its group's card. This
 * works because headers share one height and file rows another, so the size hint, the painting and
 * the view's position sums have to change together. Clicks, keys and screen-reader selection end
 * in the same toggle callback, and the ticks are read back through the model's selection function.
 */
#include "app/features/duplicates/duplicate_groups_view.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The families are tried in order, since no single one is present on every platform; the style
// hint covers the case where none is.
QFont monoFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({"Menlo", "Consolas", "Courier New", "monospace"});
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(8.5);
    return font;
}

// The one height of a file row that painting, hit testing and scrolling all count with. If rows
// could differ in height, groupTop() and rowAt() would no longer hold.
int fileHeight() { return fileRowHeight(true); }

// The copies of a group share a name: each row shows its folder and its date, which tell them apart
// and show what keep newest and keep oldest go by.
FileRowLook copyLook(const FileItem& item, bool selected, bool hovered) {
    // "/a/b.txt" gives "/a" and "/b.txt" gives "/", where cutting at the slash would leave an
    // empty text. A path without a slash is shown whole.
    const std::size_t slash = item.path.rfind('/');
    const std::string folder = slash == std::string::npos ? item.path : slash == 0 ? "/" : item.path.substr(0, slash);
    return {item, selected, hovered, true, shortPath(QString::fromStdString(folder), 90), 0, true};
}

}  // namespace

// A hash shorter than 12 characters comes back whole, since substr() stops at the end.
QString shortHash(const std::string& hash) { return QString::fromStdString(hash.substr(0, 12)); }

// --- DuplicateGroupsModel

DuplicateGroupsModel::DuplicateGroupsModel(const Localization& loc, std::function<bool(const std::string&)> isSelected,
                                           QObject* parent)
    : QAbstractListModel(parent), loc_(loc), isSelected_(std::move(isSelected)) {}

// Stands in an empty list when no groups are set, so callers need no null check. The reference
// holds until the next setGroups().
const std::vector<DuplicateGroup>& DuplicateGroupsModel::groups() const {
    static const std::vector<DuplicateGroup> none;
    return groups_ ? *groups_ : none;
}

// Builds the running count that row numbers are worked out from. Groups of 2 and 3 files give
// headerRows_ = {0, 3, 7}: headers at rows 0 and 3, files at 1 to 2 and 4 to 6, and 7 rows in all.
// The work happens between the reset calls, so views do not ask for rows while the counts are half
// built.
void DuplicateGroupsModel::setGroups(std::shared_ptr<const std::vector<DuplicateGroup>> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    const std::vector<DuplicateGroup>& all = this->groups();
    // Starts with one 0 even when there are no groups, because rowCount() reads the last entry.
    headerRows_.assign(1, 0);
    headerRows_.reserve(all.size() + 1);
    for (const DuplicateGroup& g : all) headerRows_.push_back(headerRows_.back() + 1 + static_cast<int>(g.files.size()));
    endResetModel();
}

// Expects an index within the rows. With headerRows_ = {0, 3, 7}, index 5 lies in group 1 and is
// file 5 - 3 - 1 = 1; index 3 gives file -1, the mark of a header row. The search stops before the
// last entry because that is the total and not a header.
DuplicateGroupsModel::Row DuplicateGroupsModel::row(int index) const {
    // The last group whose header is at or before `index`.
    const auto after = std::upper_bound(headerRows_.begin(), headerRows_.end() - 1, index);
    const int group = static_cast<int>(after - headerRows_.begin()) - 1;
    return {group, index - headerRows_[static_cast<std::size_t>(group)] - 1};
}

// Null for a header as well as for a row out of range, so callers can pass the -1 of an invalid
// index and treat "no file here" as one case. The pointer leads into the shared groups and should
// not be kept past setGroups().
const FileItem* DuplicateGroupsModel::file(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    const Row r = row(index);
    if (r.file < 0) return nullptr;
    return &groups()[static_cast<std::size_t>(r.group)].files[static_cast<std::size_t>(r.file)];
}

void DuplicateGroupsModel::selectionChanged() {
    // Announces the check state alone, for all rows: the rows stay the same, so scroll position
    // and current row are kept, which a reset would lose. An empty model has no first and last
    // index to name.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void DuplicateGroupsModel::fileChanged(int group, int file) {
    // Indices that match no file in the current groups are ignored instead of being turned into
    // the row of something else.
    if (group < 0 || group >= groupCount() || file < 0 || file >= filesIn(group)) return;
    const QModelIndex at = index(fileRow(group, file));
    Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
}

// A list has no nested rows, so a valid parent reports none.
int DuplicateGroupsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : headerRows_.back(); }

Qt::ItemFlags DuplicateGroupsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Headers stay enabled, so the keyboard can stop on them and have them read out, but they
    // cannot be ticked or selected.
    if (file(index.row())) f |= Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
    return f;
}

QVariant DuplicateGroupsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row r = row(index.row());
    const DuplicateGroup& group = groups()[static_cast<std::size_t>(r.group)];
    const FileItem* f = r.file < 0 ? nullptr : &group.files[static_cast<std::size_t>(r.file)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (f) return fileRowAccessibleName(*f, false, loc_);
        // A header is painted as separate pieces, so the same facts are joined here into one
        // sentence for a screen reader.
        return trCount("dupes.copies", static_cast<std::int64_t>(group.files.size()), loc_) +
               ", " + loc_.translate("dupes.eachSize", {{"size", fmtBytes(group.size, loc_)}}) +
               ", " + loc_.translate("dupes.wastedSize", {{"size", fmtBytes(group.wasted, loc_)}}) +
               (group.shares.empty() ? QString()
                                     : ", " + trCount("dupes.shareData", static_cast<std::int64_t>(group.shares.size()), loc_));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:  // the copies of a group share a name: the folder tells them apart
        return f ? QString::fromStdString(f->path) : QVariant();
    case Qt::CheckStateRole:
        if (!f) return {};
        // Asked afresh each time, so the model stores no ticks of its own; selectionChanged() or
        // fileChanged() has to be called for a change to show. The function is called without a
        // test, so it must not be empty.
        return isSelected_(f->path) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

// --- DuplicateGroupsDelegate

DuplicateGroupsDelegate::DuplicateGroupsDelegate(Theme& theme, const Localization& loc, QObject* parent)
    : QStyledItemDelegate(parent), theme_(theme), loc_(loc) {}

// The gap counts with the header below it and the bottom padding with the last file, so the rows
// of a card add up to what groupTop() allows for a group. The index must come straight from a
// DuplicateGroupsModel: the cast would be wrong for a proxy's index.
QSize DuplicateGroupsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const DuplicateGroupsModel*>(index.model());
    const auto r = model->row(index.row());
    if (r.file < 0) return {option.rect.width(), kGap + kHeaderHeight};
    const bool last = r.file + 1 == static_cast<int>(model->groups()[static_cast<std::size_t>(r.group)].files.size());
    return {option.rect.width(), fileHeight() + (last ? kBottomPad : 0)};
}

// Each row draws the outline of the whole card, shifted so that its own part falls in place, and
// the clip leaves just that slice. Seen together the slices join into one card with rounded
// corners only at its ends, and a single row can be repainted by itself.
void DuplicateGroupsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const DuplicateGroupsModel*>(index.model());
    const auto r = model->row(index.row());
    const DuplicateGroup& group = model->groups()[static_cast<std::size_t>(r.group)];
    const VLColors& vl = theme_.vl();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect row = option.rect;
    const int files = static_cast<int>(group.files.size());

    // The card this row is a slice of.
    const int cardTop = r.file < 0 ? row.top() + kGap : row.top() - kHeaderHeight - r.file * fileHeight();
    // The half pixel puts the 1 px border on whole pixels, so it stays sharp.
    const QRectF card(row.left() + 0.5, cardTop + 0.5, row.width() - 1, kHeaderHeight + files * fileHeight() + kBottomPad - 1);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Without the clip each row would paint the card over its neighbours.
    p->setClipRect(row);
    p->setPen(QPen(vl.border, 1));
    p->setBrush(vl.glass);
    p->drawRoundedRect(card, 18, 18);
    // Besides the row's focus state, the view itself must have the keyboard focus for the ring to
    // appear.
    if (option.state & QStyle::State_HasFocus && option.widget && option.widget->hasFocus()) {
        p->setPen(QPen(vl::accent, 2));
        p->setBrush(Qt::NoBrush);
        // A header's rectangle includes the gap above the card, which the ring has to leave out.
        const QRectF inner = r.file < 0 ? QRectF(row.adjusted(4, kGap + 2, -4, -2)) : QRectF(row.adjusted(kInset, 1, -kInset, -1));
        p->drawRoundedRect(inner, 12, 12);
    }

    if (r.file < 0) {
        const QRectF head(row.left() + 16, row.top() + kGap, row.width() - 32, kHeaderHeight);
        // Takes a position counted from the left and mirrors it for right-to-left layouts, so the
        // code below places things in one direction only. With a head from 16 to 316, a 50 px
        // piece at x = 16 lands at 316 - 0 - 50 = 266.
        auto place = [&](double x, double w) {
            return rtl ? QRectF(head.right() - (x - head.left()) - w, head.top(), w, head.height()) : QRectF(x, head.top(), w, head.height());
        };
        const QString copies = trCount("dupes.copies", files, loc_);
        const QFont pillFont = uiFont(8.5, QFont::Bold);
        // The extra 20 px leave 10 at each end of the text, for the rounded ends.
        const double pillW = QFontMetricsF(pillFont).horizontalAdvance(copies) + 20;
        const QRectF pill = place(head.left(), pillW).adjusted(0, 10, 0, -8);
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(vl::violet, 0.16));
        p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p->setFont(pillFont);
        p->setPen(vl::violet);
        p->drawText(pill, Qt::AlignCenter, copies);

        // Two sizes side by side, each saying which it is: one copy's, and what the other copies waste.
        const QString size = loc_.translate("dupes.eachSize", {{"size", fmtBytes(group.size, loc_)}});
        // Copies made as reflinks take the room of one: said, and not counted in what is wasted.
        QString wasted = factSeparator(loc_).trimmed() + " " +
                         loc_.translate("dupes.wastedSize", {{"size", fmtBytes(group.wasted, loc_)}});
        if (!group.shares.empty())
            wasted += " " + factSeparator(loc_).trimmed() + " " +
                      trCount("dupes.shareData", static_cast<std::int64_t>(group.shares.size()), loc_);
        const QFont sizeFont = uiFont(10, QFont::Bold);
        const QFont wastedFont = uiFont(9.5);
        // x stays in left-to-right terms and moves on by each measured width; place() does the
        // mirroring.
        double x = head.left() + pillW + 10;
        const double sizeW = QFontMetricsF(sizeFont).horizontalAdvance(size) + 2;
        p->setFont(sizeFont);
        p->setPen(vl.text);
        p->drawText(place(x, sizeW), Qt::AlignCenter, size);
        x += sizeW + 6;
        const double wastedW = QFontMetricsF(wastedFont).horizontalAdvance(wasted) + 2;
        p->setFont(wastedFont);
        p->setPen(vl.textDim);
        p->drawText(place(x, wastedW), Qt::AlignCenter, wasted);

        p->setFont(monoFont());
        p->setPen(vl.textFaint);
        // The hash goes to the end opposite the pill. As the side is picked here, AlignAbsolute
        // keeps Qt from swapping it again.
        const Qt::Alignment end = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
        p->drawText(head, static_cast<int>(end), shortHash(group.hash));
    } else {
        const FileItem& item = group.files[static_cast<std::size_t>(r.file)];
        const QRect inner(row.left() + kInset, row.top(), row.width() - 2 * kInset, fileHeight());
        const bool hovered = option.state & QStyle::State_MouseOver;
        const FileRowLook look = copyLook(item, model->isSelected(item.path), hovered);
        paintFileRow(*p, inner, look, vl, loc_, rtl);
        // The icon shows only under the pointer and only when there is something to call;
        // editorEvent() tests the same callback before it treats a click there as a reveal.
        if (hovered && reveal_)
            paintIcon(*p, FileRowGeometry::of(inner, look, rtl).reveal, Icon::openInNew, 15, vl.textDim);
    }
    // One painter serves all the rows, so the clip, pen and brush must not carry over to the next.
    p->restore();
}

// Acts on the release of the left button inside a file row: on the reveal icon it reveals,
// elsewhere in the row it toggles. Headers yield no file, so clicks on them are reported as not
// handled.
bool DuplicateGroupsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const FileItem* item = static_cast<DuplicateGroupsModel*>(model)->file(index.row());
    if (!item || mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
    // The same inset rectangle as in paint(). If one changes without the other, the icon's
    // clickable area drifts from the place where it is drawn.
    const QRect inner(option.rect.left() + kInset, option.rect.top(), option.rect.width() - 2 * kInset, fileHeight());
    // Hovered is set because the pointer is on the row when it is clicked.
    const FileRowLook look = copyLook(*item, false, true);
    const FileRowGeometry g = FileRowGeometry::of(inner, look, option.direction == Qt::RightToLeft);
    if (reveal_ && g.reveal.contains(mouse->position())) reveal_(*item);
    else if (toggle_) toggle_(*item);
    return true;
}

// --- DuplicateGroupsView

DuplicateGroupsView::DuplicateGroupsView(Theme& theme, const Localization& loc, DuplicateGroupsModel* model, QWidget* parent)
    : QListView(parent), delegate_(new DuplicateGroupsDelegate(theme, loc, this)) {
    setModel(model);
    setItemDelegate(delegate_);
    // Needed so that moves arrive with no button held, for the hovered row and its icon.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Offsets in this view are pixels of content; scrolling by item would give the scroll bar's
    // value another meaning.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    themeScrollBars(this, theme);
    // Heights do not depend on the theme's colours, so a repaint is enough and no new layout is
    // asked for.
    QObject::connect(&theme, &Theme::changed, viewport(), [this] { viewport()->update(); });
    // Lets a screen reader's select action tick a row through the same callback as a click; on a
    // header it does nothing.
    toggleRowsOnAccessibleSelect(*this, [this](const QModelIndex& index) {
        if (const FileItem* item = static_cast<DuplicateGroupsModel*>(this->model())->file(index.row())) delegate_->toggle(*item);
    });
}

void DuplicateGroupsView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // On a header, or with no current row, the key goes on to the list's own handling.
        if (const FileItem* item = static_cast<DuplicateGroupsModel*>(model())->file(currentIndex().row())) {
            delegate_->toggle(*item);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// headerRow(group) counts all rows before the group, and one of them per earlier group is a
// header, so taking `group` away leaves the files. After groups of 2 and 3 files, group 2 has 7 -
// 2 = 5 files above it. Passing the number of groups gives the height of everything, which
// contentHeight() relies on.
int DuplicateGroupsView::groupTop(int group) const {
    using D = DuplicateGroupsDelegate;
    const int filesBefore = groups().headerRow(group) - group;
    return group * (D::kGap + D::kHeaderHeight + D::kBottomPad) + filesBefore * fileHeight();
}

int DuplicateGroupsView::contentHeight() const { return model() ? groupTop(groups().groupCount()) : 0; }

// In content coordinates, before scrolling. The gap belongs to the header's rectangle and the
// bottom padding to the last file's, so within a group the rows touch and a point between cards
// still meets a row.
QRect DuplicateGroupsView::rowRect(int row) const {
    using D = DuplicateGroupsDelegate;
    if (!model() || row < 0 || row >= model()->rowCount()) return {};
    const DuplicateGroupsModel::Row r = groups().row(row);
    const int top = groupTop(r.group);
    const int width = viewport()->width();
    if (r.file < 0) return {0, top, width, D::kGap + D::kHeaderHeight};
    const bool last = r.file + 1 == groups().filesIn(r.group);
    return {0, top + D::kGap + D::kHeaderHeight + r.file * fileHeight(), width, fileHeight() + (last ? D::kBottomPad : 0)};
}

// The inverse of rowRect(): takes a y in the content and returns -1 above or below it. An empty
// model has a content height of 0, so the search below starts with at least one group.
int DuplicateGroupsView::rowAt(int y) const {
    using D = DuplicateGroupsDelegate;
    if (!model() || y < 0 || y >= contentHeight()) return -1;
    // The last group that starts at or above `y`.
    int low = 0, high = groups().groupCount() - 1;
    while (low < high) {
        // Rounded up so that `low = mid` moves forward. With low = 0 and high = 1 a midpoint
        // rounded down would be 0, and the loop would not end.
        const int mid = low + (high - low + 1) / 2;
        if (groupTop(mid) <= y) low = mid;
        else high = mid - 1;
    }
    const int inside = y - groupTop(low) - D::kGap - D::kHeaderHeight;
    // Negative means the gap or the header itself; both count as the header row.
    if (inside < 0) return groups().headerRow(low);
    // The padding under the last file counts as that file. With rows 40 px high and 2 files, 85 px
    // in gives 85 / 40 = 2, which is brought back to file 1.
    return groups().fileRow(low, std::min(inside / fileHeight(), groups().filesIn(low) - 1));
}

int DuplicateGroupsView::verticalOffset() const { return verticalScrollBar()->value(); }

QRect DuplicateGroupsView::visualRect(const QModelIndex& index) const {
    // An index from another model would pick an unrelated row by its number.
    if (!index.isValid() || index.model() != model()) return {};
    return rowRect(index.row()).translated(0, -verticalOffset());
}

QModelIndex DuplicateGroupsView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y() + verticalOffset());
    // The viewport test is needed as well: a point beside or below the visible area can still
    // match a row in content coordinates.
    return row < 0 || !viewport()->rect().contains(point) ? QModelIndex() : model()->index(row, 0);
}

void DuplicateGroupsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    const QRect r = rowRect(index.row());
    const int top = verticalOffset();
    const int height = viewport()->height();
    int to = top;
    switch (hint) {
    case EnsureVisible:
        if (r.top() < top) to = r.top();
        else if (r.bottom() >= top + height) to = r.bottom() - height + 1;
        break;
    case PositionAtTop: to = r.top(); break;
    case PositionAtBottom: to = r.bottom() - height + 1; break;
    case PositionAtCenter: to = r.center().y() - height / 2; break;
    }
    // Positions outside the content need no check here, since the scroll bar limits the value to
    // its range.
    verticalScrollBar()->setValue(to);
}

QModelIndex DuplicateGroupsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) return {};
    // With no current row, -1 makes the down arrow land on row 0; the clamp at the end brings the
    // up arrow's -2 there too.
    const int at = currentIndex().isValid() ? currentIndex().row() : -1;
    const int page = viewport()->height();
    int to = at;
    switch (action) {
    case MoveUp:
    case MovePrevious: to = at - 1; break;
    case MoveDown:
    case MoveNext: to = at + 1; break;
    case MoveHome: to = 0; break;
    case MoveEnd: to = rows - 1; break;
    // Page moves go by pixels and not by a number of rows, because headers and files differ in
    // height. The lower bound of 0 keeps rowAt() from returning -1 near the top.
    case MovePageUp: to = at < 0 ? 0 : rowAt(std::max(0, rowRect(at).top() - page)); break;
    case MovePageDown: {
        // The last content pixel is the limit, so a page past the end lands on the last row.
        const int below = at < 0 ? 0 : rowAt(std::min(contentHeight() - 1, rowRect(at).top() + page));
        to = below < 0 ? rows - 1 : below;
        break;
    }
    default: break;
    }
    return model()->index(std::clamp(to, 0, rows - 1), 0);
}

// Nothing to lay out: the scroll range follows from the counts.
void DuplicateGroupsView::doItemsLayout() { QAbstractItemView::doItemsLayout(); }

// Has to follow each change of the model or the viewport's size, as the scroll range is derived
// from both. Content of 1000 px in a 300 px viewport scrolls from 0 to 700; content that fits
// leaves no range at all.
void DuplicateGroupsView::updateGeometries() {
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(fileHeight());
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - height));
    horizontalScrollBar()->setRange(0, 0);
    // Calls the grandparent on purpose: QListView's version sets the scroll bars from its own item
    // layout, which this view does not use.
    QAbstractItemView::updateGeometries();
}

// Skips QListView for the same reason: its version works with its own layout.
void DuplicateGroupsView::scrollContentsBy(int dx, int dy) { QAbstractItemView::scrollContentsBy(dx, dy); }

QSize DuplicateGroupsView::viewportSizeHint() const { return {viewport()->width(), contentHeight()}; }

void DuplicateGroupsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void DuplicateGroupsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A screen reader follows the keyboard from row to row: the row's number is its child's.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number must equal the row, which holds because the list is flat and headers
        // count as rows too.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

// Repaints just the row that loses the highlight and the one that gains it. The old row's
// rectangle has to be asked for before hovered_ is replaced.
void DuplicateGroupsView::setHovered(const QModelIndex& index) {
    if (hovered_ == index) return;
    if (hovered_.isValid()) viewport()->update(visualRect(hovered_));
    hovered_ = index;
    if (index.isValid()) viewport()->update(visualRect(index));
}

// Keeps track of the hovered row for paintEvent(), which sets the mouse-over state from it. The
// event is still passed on, so the base class goes on handling it as usual.
bool DuplicateGroupsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        setHovered(indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHovered(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
    // An empty index clears the highlight when the pointer leaves; otherwise the last row would
    // stay lit.
    case QEvent::Leave: setHovered({}); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

// Starts at the first row that touches the exposed area and stops at the first one below it, so
// the cost depends on what is visible and not on the number of files. When the area begins past
// the content, rowAt() gives -1 and nothing is drawn.
void DuplicateGroupsView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const int offset = verticalOffset();
    const QRect area = event->rect();
    const int rows = model()->rowCount();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = rowAt(area.top() + offset); row >= 0 && row < rows; ++row) {
        const QRect at = rowRect(row).translated(0, -offset);
        if (at.top() > area.bottom()) break;
        const QModelIndex index = model()->index(row, 0);
        QStyleOptionViewItem option = base;
        option.rect = at;
        option.index = index;
        // The shared base option can carry states of the view as a whole, so they are cleared and
        // then set only for the row they apply to. Ticks are not shown as selection; the delegate
        // asks the model for them.
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected);
        if (hovered_ == index) option.state |= QStyle::State_MouseOver;
        if (focused && index == current) option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

}  // namespace velarin::app
