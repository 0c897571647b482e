/*
 * Keeps the installed applications in a flat model, paints their rows by hand and turns clicks,
 * keys and outside selection changes into one press callback. The model holds the full list plus a
 * vector of indices that pass the filters, so a row number is a position in that vector. The view
 * opens nothing itself: its owner handles the press and answers with showOpen(), which selects the
 * row, and the delegate reads that selection back as the open row. A model reset clears the
 * selection, so the owner has to call showOpen() again afterwards.
 */
#include "app/features/apps/app_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/features/apps/app_icon.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The second line: the version (in the language's digits) and the identifier.
QString secondLine(const AppInfo& app, const Localization& loc) {
    QString line;
    if (!app.version.empty()) line = localizeDigits(qs(app.version), loc);
    // The separator goes in only when a version stands before it, so an application with just an
    // identifier does not start with a stray mark.
    if (!app.bundleId.empty()) line += (line.isEmpty() ? QString() : factSeparator(loc)) + qs(app.bundleId);
    return line;
}

void paintRow(QPainter& p, const QRect& rowRect, const AppInfo& app, const QImage& icon, const QString& badgeText,
              bool open, bool hovered, const VLColors& vl, const Localization& loc, bool rtl) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(rowRect).adjusted(0, 1, 0, -1);
    // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, which keeps
    // the line sharp under antialiasing.
    const QRectF box = row.adjusted(0.5, 0.5, -0.5, -0.5);
    if (open || hovered) {
        QColor fill = open ? vl::accent : vl.text;
        fill.setAlphaF(open ? 0.10f : 0.04f);
        QColor edge = vl::accent;
        edge.setAlphaF(0.40f);
        p.setPen(open ? QPen(edge, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
    }
    // Laid out left to right from the row's left edge, then mirrored for right to left.
    const double left = row.left(), top = row.top(), w = row.width(), h = row.height();
    // Takes x from the leading edge and mirrors it when needed: in a row 400 wide, the icon at x
    // 12 with width 36 stays at 12 left to right and lands at 400 - 12 - 36 = 352 right to left.
    auto at = [&](double x, double y, double width, double height) {
        return QRectF(left + (rtl ? w - x - width : x), top + y, width, height);
    };
    // The boxes are already mirrored by at(), so the alignment is made absolute; otherwise Qt
    // could swap left and right a second time in a right-to-left layout.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    constexpr double pad = 12, iconEdge = 36, chevron = 18;
    AppIcon::paint(p, at(pad, (h - iconEdge) / 2, iconEdge, iconEdge), icon, qs(app.name));
    // The symbol font turns the chevron round by itself in a right-to-left row.
    paintIcon(p, at(w - pad - chevron, (h - chevron) / 2, chevron, chevron), Icon::chevronRight, chevron, vl.textFaint);
    const QString size = fmtBytes(app.size, loc);
    const QFont sizeFont = uiFont(9.5, QFont::DemiBold);
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size) + 2;
    p.setFont(sizeFont);
    p.setPen(vl.textDim);
    drawLeftToRight(p, at(w - pad - chevron - 8 - sizeWidth, 0, sizeWidth, h), end | Qt::AlignVCenter, size);

    const double textX = pad + iconEdge + 12;
    // The 20 is the 8 pixels between size and chevron plus 12 between text and size. With w = 400
    // and a size 50 wide, the text gets 400 - 60 - 12 - 18 - 20 - 50 = 240; a very narrow row
    // gives 0, not a negative width.
    const double textWidth = std::max(0.0, w - textX - pad - chevron - 20 - sizeWidth);
    const QString second = secondLine(app, loc);

    // The name comes first: the badge takes what the name leaves, down to a fit of its own text, and
    // stays off a row too narrow for both (a screen reader still hears it).
    const QFont nameFont = uiFont(10.5, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont badgeFont = uiFont(7.5, QFont::DemiBold);
    const QString badge = app.isApple ? badgeText : QString();
    const double badgeNeeds = badge.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14;
    const double nameNeeds = nameMetrics.horizontalAdvance(qs(app.name)) + 1;
    // The name counts for at most 60% of the room in this test. With 240 to share and a name
    // needing 200, it counts as 144 and leaves 88: a badge of 60 fits and the name is cut to 172,
    // while a badge of 100 is dropped and the name may use the full 240.
    const bool withBadge = badgeNeeds > 0 && textWidth - std::min(nameNeeds, textWidth * 0.6) - 8 >= badgeNeeds;
    const double nameRoom = withBadge ? std::min(nameNeeds, textWidth - badgeNeeds - 8) : textWidth;
    // Shortened before the direction marks are put round it, so that the cut cannot take away the
    // closing mark.
    const QString name = nameMetrics.elidedText(qs(app.name), Qt::ElideRight, nameRoom);
    const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(name) + 1);
    // A lone name is centred in the row; with a second line, the name ends one pixel above the
    // middle and the second line starts one pixel below it.
    const double firstY = second.isEmpty() ? (h - nameMetrics.height()) / 2 : h / 2 - nameMetrics.height() - 1;
    p.setFont(nameFont);
    p.setPen(vl.text);
    // A name takes the direction of its own first letter: a Latin name cut short in a Persian row keeps its
    // ellipsis at its end.
    p.drawText(at(textX, firstY, nameWidth, nameMetrics.height()), start | Qt::AlignVCenter, QChar(0x2068) + name + QChar(0x2069));
    if (withBadge) {
        const QRectF pill = at(textX + nameWidth + 8, firstY + (nameMetrics.height() - 18) / 2, badgeNeeds, 18);
        QColor tint = vl::amber;
        tint.setAlphaF(0.16f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(badgeFont);
        p.setPen(vl::amber);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    if (!second.isEmpty()) {
        const QFont small = uiFont(8.5);
        p.setFont(small);
        p.setPen(vl.textFaint);
        drawLeftToRight(p, at(textX, h / 2 + 1, textWidth, QFontMetricsF(small).height()), start | Qt::AlignTop,
                        QFontMetricsF(small).elidedText(second, Qt::ElideRight, textWidth));
    }
    p.restore();
}

}  // namespace

// Each condition can only rule an application out, so their order does not affect the result. The
// page's header uses this same test for its count and total size, which keeps them in step with
// the rows; a new filter belongs here and not in the model.
bool appShown(const AppInfo& app, const QString& query, bool hideSystem, bool allPackages) {
    if (hideSystem && app.isApple) return false;
    if (!allPackages && app.packageOnly) return false;
    return query.isEmpty() || qs(app.name).toLower().contains(query.toLower());
}

// Version, size and name are left out on purpose of identity: an application that was updated
// between two listings still matches its open panel.
bool sameApp(const AppInfo& a, const AppInfo& b) { return a.path == b.path && a.bundleId == b.bundleId; }

// --- AppListModel

AppListModel::AppListModel(const Localization& loc, QString systemBadge, QObject* parent)
    : QAbstractListModel(parent), loc_(loc), badge_(std::move(systemBadge)) {}

void AppListModel::setApps(const std::vector<AppInfo>& apps) {
    // While the list is refilled, shown_ still holds indices into the old one. The reset has to
    // enclose both the refill and refilter(), so that views ask for rows only once the two agree
    // again.
    beginResetModel();
    all_.clear();
    all_.reserve(apps.size());
    for (const AppInfo& app : apps) {
        // Decoded from the caller's record, before the copy's bytes are dropped on the next line.
        Entry entry{app, AppIcon::decode(app)};
        entry.app.icon.reset();  // decoded once; the bytes need not stay
        all_.push_back(std::move(entry));
    }
    refilter();
    endResetModel();
}

bool AppListModel::holds(const std::vector<AppInfo>& apps) const {
    // Order and length count too: the same applications in another order are a different list. The
    // caller uses the answer to skip setApps(), and with it the decoding of the icons and the loss
    // of the current row.
    return std::ranges::equal(all_, apps, [](const Entry& e, const AppInfo& a) {
        return sameApp(e.app, a) && e.app.name == a.name && e.app.version == a.version && e.app.size == a.size &&
               e.app.isApple == a.isApple;
    });
}

void AppListModel::setFilter(const QString& query, bool hideSystem, bool allPackages) {
    // An unchanged filter must not reset the model, since a reset would throw away the view's
    // current row and selection.
    if (query == query_ && hideSystem == hideSystem_ && allPackages == allPackages_) return;
    beginResetModel();
    query_ = query;
    hideSystem_ = hideSystem;
    allPackages_ = allPackages;
    refilter();
    endResetModel();
}

// Changes the rows without telling the views, so it has to run between beginResetModel() and
// endResetModel(), as both callers do. If the second of four applications is filtered out, shown_
// becomes 0, 2, 3 and row 1 stands for all_[2].
void AppListModel::refilter() {
    shown_.clear();
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (appShown(all_[i].app, query_, hideSystem_, allPackages_)) shown_.push_back(i);
}

int AppListModel::rowOf(const AppInfo& app) const {
    for (std::size_t row = 0; row < shown_.size(); ++row)
        if (sameApp(all_[shown_[row]].app, app)) return static_cast<int>(row);
    return -1;
}

QImage AppListModel::iconOf(const AppInfo& app) const {
    for (const Entry& entry : all_)
        if (sameApp(entry.app, app)) return entry.icon;
    return {};
}

QString AppListModel::accessibleName(int row) const {
    const AppInfo& a = app(row);
    QStringList parts{qs(a.name)};
    if (a.isApple) parts << badge_;
    if (!a.version.empty()) parts << localizeDigits(qs(a.version), loc_);
    parts << fmtBytes(a.size, loc_);
    return parts.join(", ");
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    // app() indexes two vectors without a bounds check, so a stale or foreign index has to be
    // turned away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const AppInfo& a = app(index.row());
    switch (role) {
    case Qt::DisplayRole: return qs(a.name);
    case Qt::AccessibleTextRole: return accessibleName(index.row());
    case Qt::AccessibleDescriptionRole: return qs(a.path.empty() ? a.bundleId : a.path);
    default: return {};
    }
}

Qt::ItemFlags AppListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- AppRowDelegate

AppRowDelegate::AppRowDelegate(Theme& theme, const Localization& loc, QObject* parent)
    : QStyledItemDelegate(parent), theme_(theme), loc_(loc) {}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the delegate works only on a view set directly on an AppListModel,
    // not on one behind a proxy model.
    const auto* model = static_cast<const AppListModel*>(index.model());
    const bool open = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    paintRow(*painter, option.rect, model->app(index.row()), model->icon(index.row()), model->systemBadge(), open, hovered,
             theme_.vl(), loc_, option.direction == Qt::RightToLeft);
    if (option.state & QStyle::State_HasFocus) {  // the keyboard's current row
        QPainterPath ring;
        ring.addRoundedRect(QRectF(option.rect).adjusted(1, 2, -1, -2), 12, 12);
        paintFocusRing(*painter, ring);
    }
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kHeight};
}

// --- AppListView

AppListView::AppListView(Theme& theme, const Localization& loc, AppListModel* model, QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(model);
    setItemDelegate(new AppRowDelegate(theme, loc, this));
    // Lets the view measure one row for the whole list; it holds because sizeHint() gives the same
    // height to each row.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicks and keys select nothing themselves (selectionCommand); the page marks the open row.
    setSelectionMode(QAbstractItemView::MultiSelection);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    themeScrollBars(this, theme);
    QObject::connect(&theme, &Theme::changed, viewport(), [this] { viewport()->update(); });
    QObject::connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && press_) press_(index.row());
    });
    // Has to come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         selectedByOthers(selected, deselected);
                     });
}

void AppListView::showOpen(int row) {
    // The selection signal fires inside the calls below. The flag makes selectedByOthers() ignore
    // it; without it, marking a row would count as a request from outside.
    marking_ = true;
    open_ = row;
    if (row >= 0) selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
    else selectionModel()->clearSelection();
    marking_ = false;
}

void AppListView::selectedByOthers(const QItemSelection& selected, const QItemSelection& deselected) {
    if (marking_) return;
    // Assistive technology selects or unselects a row straight in the selection model (beside the open
    // one: the view takes several, so that the open row can be unselected too). A new row opens; the open
    // row unselected closes. The press runs after the selection model has finished changing.
    const QPersistentModelIndex now = selected.indexes().isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(selected.indexes().front());
    const QPersistentModelIndex closed = deselected.indexes().isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(deselected.indexes().front());
    // Persistent indices follow their rows until the timer fires and turn invalid if the model is
    // reset meanwhile, in which case nothing is pressed. With row 2 open, selecting row 5 presses
    // 5, and unselecting row 2 presses 2, which closes it. open_ is read when the timer fires, so
    // a row opened in the meantime is not pressed again.
    QTimer::singleShot(0, this, [this, now, closed] {
        if (!press_) return;
        if (now.isValid() && now.row() != open_) press_(now.row());
        else if (!now.isValid() && closed.isValid() && closed.row() == open_) press_(open_);
    });
}

void AppListView::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries the keypad modifier; without the mask it would fail the test
    // for no modifiers below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex current = currentIndex();
    const int key = event->key();
    if (current.isValid() && mods == Qt::NoModifier) {
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (press_) press_(current.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void AppListView::focusInEvent(QFocusEvent* event) {
    // The keyboard starts on the open row, else on the first row in view.
    if (!currentIndex().isValid() && model()->rowCount() > 0) {
        const int open = openRow();
        const QModelIndex first = open >= 0 ? model_->index(open) : indexAt(QPoint(4, 4));
        // Moves the current row without opening it, because selectionCommand() answers NoUpdate.
        // Row 0 is the last resort, for when the point near the top left corner hits no row.
        setCurrentIndex(first.isValid() ? first : model()->index(0, 0));
    }
    QListView::focusInEvent(event);
}

}  // namespace velarin::app
