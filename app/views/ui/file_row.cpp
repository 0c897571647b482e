/*
 * Lays out, paints and drives file rows in two forms: a widget per row for short lists, and a
 * model, delegate and view that paint the rows of long ones. Both describe a row as a FileRowLook
 * and send it through FileRowGeometry::of and paintFileRow; the same geometry places the widget's
 * children and tells the delegate what a click hit, so layout changes belong in of(). Neither form
 * decides what is ticked: a click or key runs a toggle callback, and the new state comes back
 * through setSelected or through the model's predicate, with selectionChanged asking the views to
 * repaint.
 */
#include "app/views/ui/file_row.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/core/format/format.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

constexpr double kPad = 12;
constexpr double kSizeWidth = 84;
constexpr double kDateWidth = 96;
constexpr double kRevealWidth = 30;

// A modified time of zero or less counts as unknown and takes no column; a dense row needs
// withDate as well.
bool showsDate(const FileRowLook& look) { return look.item.modified > 0 && (!look.dense || look.withDate); }

QRectF mirrored(const QRectF& r, const QRect& row, bool rtl) {
    if (!rtl) return r;
    // QRect::right() is the last pixel inside, so the 1 makes the sum of the row's two edges. In a
    // row from 0 to 600, a part spanning 12 to 32 moves to 568 to 588.
    return QRectF(row.left() + row.right() + 1 - r.right(), r.top(), r.width(), r.height());
}


}  // namespace

// Leaves its own pen and brush on the painter, so a caller that minds has to save and restore
// around it, as paintFileRow does.
void paintCheckbox(QPainter& p, const QRectF& box, bool on, const VLColors& vl) {
    const QRectF square(box.center().x() - 9, box.center().y() - 9, 18, 18);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(vl::accent);
        p.drawRoundedRect(square, 5, 5);
        paintIcon(p, square, Icon::check, 15, vl::ink);
    } else {
        p.setPen(QPen(vl.textFaint, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the 1.5 pen falls outside the path, so the 0.75 inset keeps the outline within the
        // same 18 px square as the filled box.
        p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

int fileRowHeight(bool dense) { return dense ? 44 : 56; }

QString fileRowAccessibleName(const FileItem& item, bool dense, const Localization& loc) {
    QString name = QString::fromStdString(item.name) + QStringLiteral(", ") + fmtBytes(item.size, loc);
    // This look leaves withDate false, so the name of a dense row carries no date.
    if (showsDate({item, false, false, dense})) name += QStringLiteral(", ") + fmtDate(item.modified, loc);
    return name;
}

// Places parts from both ends as if left to right, gives the texts what remains, and mirrors
// everything last, so the sums exist once. In a row 600 wide at 0, the texts start at 80; from the
// other end the reveal square takes 558 to 588, the size 468 to 552 and a date 364 to 460, leaving
// the texts 80 to 356, or up to 460 without a date.
FileRowGeometry FileRowGeometry::of(const QRect& row, const FileRowLook& look, bool rtl) {
    const double top = row.top();
    const double h = row.height();
    FileRowGeometry g;
    double x = row.left() + kPad;
    g.checkbox = QRectF(x, top, 20, h);
    x += 20 + 10;
    g.icon = QRectF(x, top, 26, h);
    const double textStart = x + 26 + 12;

    double end = row.right() + 1 - kPad;
    // The reveal room is kept in each row, whether or not the button shows, so nothing shifts on
    // hover.
    g.reveal = QRectF(end - kRevealWidth, top + (h - kRevealWidth) / 2, kRevealWidth, kRevealWidth);
    end -= kRevealWidth + 6;
    g.size = QRectF(end - kSizeWidth, top, kSizeWidth, h);
    end -= kSizeWidth + 8;
    if (showsDate(look)) {
        g.date = QRectF(end - kDateWidth, top, kDateWidth, h);
        end -= kDateWidth + 8;
    }
    if (look.trailingWidth > 0) {
        g.trailing = QRectF(end - look.trailingWidth, top, look.trailingWidth, h);
        end -= look.trailingWidth + 10;
    }
    // On a row too narrow for the fixed columns the width stops at 0 instead of going negative.
    g.texts = QRectF(textStart, top, std::max(0.0, end - textStart), h);
    for (QRectF* r : {&g.checkbox, &g.icon, &g.texts, &g.trailing, &g.date, &g.size, &g.reveal}) *r = mirrored(*r, row, rtl);
    return g;
}

void paintFileRow(QPainter& p, const QRect& row, const FileRowLook& look, const VLColors& vl, const Localization& loc, bool rtl) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const FileRowGeometry g = FileRowGeometry::of(row, look, rtl);
    const QRectF box = QRectF(row).adjusted(0.5, 1, -0.5, -1);
    if (look.selected || look.hovered) {
        // Selection wins over hover: a selected row keeps the accent tint under the pointer.
        QColor fill = look.selected ? vl::accent : vl.text;
        fill.setAlphaF(look.selected ? 0.10 : 0.04);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
    }
    paintCheckbox(p, g.checkbox, look.selected, vl);
    if (look.item.isDir)
        paintIcon(p, g.icon, Icon::folder, 22, vl::amber);
    else
        paintIcon(p, g.icon, iconForExt(QString::fromStdString(look.item.ext)), 22, vl.textDim);

    // AlignAbsolute stops Qt from swapping left and right again for a right-to-left painter; the
    // side is already settled from rtl here.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont nameFont = uiFont(look.dense ? 9.5 : 10, QFont::Medium);
    const QFont subFont = uiFont(8.5);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double subHeight = QFontMetricsF(subFont).height();
    // Centres name and subtitle as one block, sharing the spare height equally above and below.
    const double textTop = g.texts.top() + (g.texts.height() - nameHeight - subHeight) / 2;
    const int textWidth = static_cast<int>(g.texts.width());

    // Has to be set before the name is elided, because p.fontMetrics() measures with the painter's
    // current font; the same holds for the subtitle below.
    p.setFont(nameFont);
    p.setPen(vl.text);
    // A name takes the direction of its own first letter: "~/.config/app" stays whole in a Persian row.
    p.drawText(QRectF(g.texts.left(), textTop, g.texts.width(), nameHeight), start | Qt::AlignVCenter,
               QChar(0x2068) + p.fontMetrics().elidedText(QString::fromStdString(look.item.name), look.elide, textWidth) +
                   QChar(0x2069));

    // Paths read left to right in both languages.
    const QString subtitle = look.subtitle.isEmpty() ? shortPath(QString::fromStdString(look.item.path), 90) : look.subtitle;
    p.setFont(subFont);
    p.setPen(vl.textFaint);
    drawLeftToRight(p, QRectF(g.texts.left(), textTop + nameHeight, g.texts.width(), subHeight), start | Qt::AlignVCenter,
                    p.fontMetrics().elidedText(subtitle, look.elide, textWidth));

    if (showsDate(look)) {
        p.setFont(uiFont(9));
        p.setPen(vl.textDim);
        p.drawText(g.date, Qt::AlignCenter, fmtDate(look.item.modified, loc));
    }
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    p.setFont(uiFont(10, QFont::Bold));
    p.setPen(vl.text);
    p.drawText(g.size, end | Qt::AlignVCenter, fmtBytes(look.item.size, loc));
    p.restore();
}

// --- FileRow

FileRow::FileRow(Theme& theme, const Localization& loc, FileItem item, QWidget* parent)
    : QWidget(parent), theme_(theme), loc_(loc), item_(std::move(item)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(fileRowHeight(false));
    installAccessibility();
    // Tab reaches the row but a click does not take the keyboard away from where it was.
    setFocusPolicy(Qt::TabFocus);
    revealButton_ = new IconGhostButton(theme, Icon::openInNew, static_cast<int>(kRevealWidth), this);
    revealButton_->setAccessibleName(loc.translate("a11y.reveal"));
    // Lets the row hear when the button loses the focus, which the row's own focus events do not
    // report.
    revealButton_->installEventFilter(this);
    revealButton_->hide();
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

// Only shows the state and never runs the toggle, so a toggle callback can call it without
// looping. Screen readers are told only of a real change.
void FileRow::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        QAccessible::State changed;
        // Set to true on unticking as well: it marks which flag changed, not its new value.
        changed.checked = true;
        notifyAccessibleState(this, changed);
    }
    update();
}

QAccessible::State FileRow::accessibleStates() const {
    QAccessible::State s;
    s.checkable = true;
    s.checked = selected_;
    return s;
}

// The one path for clicks, keys and assistive tools. Returns false when no toggle is set.
bool FileRow::accessiblePress() {
    if (!toggle_) return false;
    // The local copy keeps the callable alive if running it destroys this row along with toggle_,
    // so nothing after run() may touch a member.
    const std::function<void()> run = toggle_;  // the toggle may rebuild the list this row is in
    run();
    return true;
}
void FileRow::setToggle(std::function<void()> toggle) { toggle_ = std::move(toggle); }
// An empty function hides the button at once through syncReveal.
void FileRow::setReveal(std::function<void()> reveal) {
    reveal_ = std::move(reveal);
    revealButton_->setAction(reveal_);
    syncReveal();
}
void FileRow::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    update();
}
// The row owns the view: the previous one is deleted here and the new one becomes a child. Null
// just clears the place.
void FileRow::setTrailing(QWidget* view) {
    delete trailing_;
    trailing_ = view;
    if (trailing_) trailing_->setParent(this);
    place();
}
// Density changes the height and also whether the date takes room, so the children are placed
// again.
void FileRow::setDense(bool dense) {
    dense_ = dense;
    setFixedHeight(fileRowHeight(dense));
    place();
}

// Also false while the row itself or a parent is hidden, since isVisible looks at the whole chain.
bool FileRow::revealShown() const { return revealButton_->isVisible(); }

// The look refers to item_ instead of copying it, so it must not outlive the row. The trailing
// view's size hint decides how much room the texts give up.
FileRowLook FileRow::look() const {
    FileRowLook look{item_, selected_, underMouse(), dense_, subtitle_, trailing_ ? trailing_->sizeHint().width() : 0};
    look.elide = elide_;
    return look;
}

void FileRow::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

// Puts the real child widgets into the gaps that paintFileRow leaves, by asking for the same
// geometry with the same look. The trailing view keeps its own height, centred: 20 px in a 56 px
// row starts at 18.
void FileRow::place() {
    const FileRowGeometry g = FileRowGeometry::of(rect(), look(), layoutDirection() == Qt::RightToLeft);
    revealButton_->move(g.reveal.topLeft().toPoint());
    if (trailing_) {
        const QSize hint = trailing_->sizeHint();
        trailing_->setGeometry(QRect(QPoint(static_cast<int>(g.trailing.left()),
                                            static_cast<int>(g.trailing.center().y() - hint.height() / 2.0)),
                                     QSize(static_cast<int>(g.trailing.width()), hint.height())));
        // Needed because setParent hides a widget.
        trailing_->show();
    }
    update();
}

void FileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFileRow(p, rect(), look(), theme_.vl(), loc_, layoutDirection() == Qt::RightToLeft);
    if (showsFocusRing(this)) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1.5, -1, -1.5), 12, 12);
        paintFocusRing(p, ring);
    }
}

void FileRow::resizeEvent(QResizeEvent*) { place(); }

void FileRow::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and only inside the row, so sliding off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) accessiblePress();
}

void FileRow::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter carries this modifier and would otherwise fail the test for no modifiers.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        accessiblePress();
        return;
    }
    if (const std::optional<bool> forward = arrowDirection(key, layoutDirection());
        forward && (key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        // With no row to move to, the ignored event goes on to the parent widget.
        if (!focusPeer(this, *forward)) event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FileRow::syncReveal() {
    // The button's own focus counts, or it would vanish as soon as Tab reached it.
    revealButton_->setVisible(reveal_ && (hovered_ || hasFocus() || revealButton_->hasFocus()));
}

void FileRow::enterEvent(QEnterEvent*) {
    hovered_ = true;
    syncReveal();
    update();
}

void FileRow::leaveEvent(QEvent*) {
    hovered_ = false;
    syncReveal();
    update();
}

void FileRow::focusInEvent(QFocusEvent* event) {
    scrollIntoView(this);
    syncReveal();
    QWidget::focusInEvent(event);
}

void FileRow::focusOutEvent(QFocusEvent* event) {
    syncReveal();  // stays while the focus moved on to the reveal button
    QWidget::focusOutEvent(event);
}

bool FileRow::eventFilter(QObject* watched, QEvent* event) {
    // Queued so that the check runs once the focus has settled on its next widget, not in the
    // middle of the change. Returning false lets the button handle the event as usual.
    if (watched == revealButton_ && event->type() == QEvent::FocusOut) QMetaObject::invokeMethod(this, [this] { syncReveal(); }, Qt::QueuedConnection);
    return false;
}

// --- FileListModel

FileListModel::FileListModel(std::function<bool(const FileItem&)> isSelected, QObject* parent)
    : QAbstractListModel(parent), isSelected_(std::move(isSelected)) {}

// The reset makes views drop their current row, and references obtained from item() end with the
// old vector.
void FileListModel::setItems(std::vector<FileItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void FileListModel::selectionChanged() {
    // An empty model has no first or last index to report. Naming the two roles tells views that
    // only the ticks changed.
    if (!items_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {kSelectedRole, Qt::CheckStateRole});
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // item() does not check its index, so stale or foreign rows have to stop here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FileItem& it = item(index.row());
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(it.name);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: return QString::fromStdString(it.path);
    case Qt::AccessibleTextRole: return loc_ ? fileRowAccessibleName(it, false, *loc_) : QString::fromStdString(it.name);
    // Asked afresh on each call, so the model holds no copy of the selection that could go stale;
    // without a predicate no row is ticked.
    case kSelectedRole: return isSelected_ ? isSelected_(it) : false;
    case Qt::CheckStateRole: return (isSelected_ && isSelected_(it)) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

// --- FileRowDelegate

FileRowDelegate::FileRowDelegate(Theme& theme, const Localization& loc, QObject* parent)
    : QStyledItemDelegate(parent), theme_(theme), loc_(loc) {}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the delegate works only on a view whose model is a FileListModel
    // itself, not a proxy around one.
    const auto* model = static_cast<const FileListModel*>(index.model());
    const FileItem& item = model->item(index.row());
    const bool hovered = option.state & QStyle::State_MouseOver;
    const FileRowLook look{item, index.data(FileListModel::kSelectedRole).toBool(), hovered, dense_, {},
                           trailing_ ? trailingWidth_ : 0};
    const bool rtl = option.direction == Qt::RightToLeft;
    paintFileRow(*painter, option.rect, look, theme_.vl(), loc_, rtl);
    // Uses the rectangle that paintFileRow left empty for the same look, so the view cannot
    // overlap the texts or the date.
    if (trailing_) trailing_(*painter, FileRowGeometry::of(option.rect, look, rtl).trailing, item);
    if (hovered && reveal_) {
        const FileRowGeometry g = FileRowGeometry::of(option.rect, look, rtl);
        // Only a picture of the button; editorEvent does the hit test against the same square.
        paintIcon(*painter, g.reveal, Icon::openInNew, kRevealWidth / 2, theme_.vl().textDim);
    }
    if (option.state & QStyle::State_HasFocus) {  // the keyboard's current row
        QPainterPath ring;
        ring.addRoundedRect(QRectF(option.rect).adjusted(1, 1.5, -1, -1.5), 12, 12);
        paintFocusRing(*painter, ring);
    }
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), fileRowHeight(dense_)};
}

// Does not call the base class, whose own check box handling would try to write to the model;
// ticks change only through toggle_.
bool FileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
    const FileItem& item = static_cast<FileListModel*>(model)->item(index.row());
    // The trailing width can be 0 because of() places the reveal square before the date and
    // trailing columns, so neither moves it.
    const FileRowLook look{item, false, true, dense_, {}, 0};
    const FileRowGeometry g = FileRowGeometry::of(option.rect, look, option.direction == Qt::RightToLeft);
    // For a 600 by 56 row at the origin the square spans 558 to 588 across and 13 to 43 down: a
    // click at (570, 28) reveals, one at (570, 5) toggles. Without a reveal callback the square
    // toggles too.
    if (reveal_ && g.reveal.contains(mouse->position())) {
        reveal_(item);
    } else if (toggle_) {
        toggle_(item);
    }
    return true;
}

// --- FileListView

FileListView::FileListView(Theme& theme, const Localization& loc, FileListModel* model, QWidget* parent)
    : QListView(parent), delegate_(new FileRowDelegate(theme, loc, this)) {
    setModel(model);
    setItemDelegate(delegate_);
    // Lets the view measure one row and reuse the height, which keeps layout cheap for long lists.
    setUniformItemSizes(true);
    // Hover has to be reported with no button held, or rows would not light up or show the reveal
    // icon.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    themeScrollBars(this, theme);
    // Rows are painted on the viewport, so updating the view itself would not redraw them.
    QObject::connect(&theme, &Theme::changed, viewport(), [this] { viewport()->update(); });
    // The model keeps this pointer, so the localisation has to outlive it.
    model->setLocalization(&loc);
    toggleRowsOnAccessibleSelect(*this, [this](const QModelIndex& index) {
        // this-> is needed because the constructor's parameter hides the model() method.
        delegate_->toggle(static_cast<const FileListModel*>(this->model())->item(index.row()));
    });
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const QModelIndex current = currentIndex();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (current.isValid() && (key == Qt::Key_Space || enter)) {
        const FileItem& item = static_cast<const FileListModel*>(model())->item(current.row());
        // On macOS Qt reports Command as Control and the Control key as Meta, so either one
        // reveals there.
        if (enter && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
            delegate_->reveal(item);
            return;
        }
        if (mods == Qt::NoModifier) {
            delegate_->toggle(item);
            return;
        }
    }
    // Arrows, paging and other combinations keep the standard list behaviour.
    QListView::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event) {
    // The keyboard starts on the first row in view.
    if (!currentIndex().isValid() && model()->rowCount() > 0) {
        // Probes just inside the viewport's top left corner: scrolled down 560 px over 56 px rows,
        // it finds row 10 counting from 0. Row 0 is the fallback, and a current row from an
        // earlier visit is kept.
        const QModelIndex first = indexAt(QPoint(4, 4));
        setCurrentIndex(first.isValid() ? first : model()->index(0, 0));
    }
    QListView::focusInEvent(event);
}

}  // namespace velarin::app
