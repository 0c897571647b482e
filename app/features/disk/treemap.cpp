/*
 * Lays out the children of one disk folder as a squarified treemap, paints them, and answers
 * mouse, keyboard and screen reader. A new layout rebuilds the list of tiles and drops the cached
 * picture, which the next paint redraws; hover, ticks, focus ring and tooltip are drawn over that
 * picture on each paint. Tiles hold pointers into the folder passed to the constructor, so that
 * folder has to outlive the widget and keep its children in place. A tile's index is shared by the
 * focus, the accessibility children and the events sent for them, so a new layout also has to
 * bring the focus index and those children back in step.
 */
#include "app/features/disk/treemap.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "app/core/format/format.h"
#include "app/views/ui/icons.h"

namespace velarin::app {
namespace {

// Read both by tooltipOrigin(), which places the box, and by paintTooltip(), which draws it, so
// that the two agree on its width.
constexpr double kTooltipWidth = 260;
constexpr double kTooltipInset = 12;

double sumOf(const std::vector<double>& areas) {
    double a = 0;
    for (double v : areas) a += v;
    return a;
}

QString nodeName(const DiskNode& node, const VLContext& context) {
    return node.isOther ? context.tr("disk.other") : QString::fromStdString(node.name);
}

// Draws `text` laid out left to right whatever the widget's direction: a path or a tile label must not
// have its slashes and dots moved to the other end.
void drawTileText(QPainter& p, const QRectF& box, const QString& text) {
    // AlignAbsolute keeps left meaning left; without it Qt would swap the side in a right-to-left
    // layout.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(box, text, option);
}

// For example 12.5 pixels become 12.5 * 0.75 = 9.375 points.
QFont tileFont(double pixels, int weight) {
    // Sizes are given in pixels; the UI font takes points at 96 dots per inch.
    return uiFont(pixels * 0.75, weight);
}

}  // namespace

// With total area a along a side s the row is a / s thick, so a tile of area v is v * s / a long,
// and its aspect ratio is s² * v / a² or the inverse. Only the largest and smallest tile can be
// the extreme, hence front() and back(): the list must be sorted largest first and must not be
// empty. Areas {6, 4} on a side of 5 give max(25 * 6 / 100, 100 / (25 * 4)) = 1.5, the 3 by 2
// tile.
double worst(const std::vector<double>& areas, double side) {
    const double a = sumOf(areas);
    const double largest = areas.front();
    const double smallest = areas.back();
    const double s2 = side * side;
    return std::max(s2 * largest / (a * a), (a * a) / (s2 * smallest));
}

// Sizes 60 and 40 in a 100 by 50 area become areas 3000 and 2000. Alone on the side of 50 the
// first has a worst ratio of 1.2; with the second it would be 5, so the first is laid out by
// itself as a 60 by 50 column. The second then fills the 40 by 50 that remains.
std::vector<Tile> layoutTiles(const DiskNode& shown, QSizeF size) {
    std::vector<const DiskNode*> items;
    for (const DiskNode& child : shown.children)
        if (child.size >= 1) items.push_back(&child);
    // Largest first is what worst() relies on and what gives tile 0 to the largest child. The sort
    // is stable, so children of equal size keep their order and do not swap places between
    // layouts.
    std::stable_sort(items.begin(), items.end(), [](const DiskNode* a, const DiskNode* b) { return a->size > b->size; });
    double total = 0;
    for (const DiskNode* n : items) total += static_cast<double>(n->size);
    std::vector<Tile> tiles;
    if (items.empty() || total == 0) return tiles;

    const double whole = size.width() * size.height();
    // Scales by the sum of the children laid out, not by the folder's own size, so the tiles fill
    // the area even when the two differ.
    auto area = [&](const DiskNode* n) { return static_cast<double>(n->size) / total * whole; };
    QRectF remaining(0, 0, size.width(), size.height());
    int counter = 0;
    std::vector<const DiskNode*> row;
    std::vector<double> rowAreas;

    // Turns the pending row into tiles, cuts the strip they take off `remaining`, and empties the
    // row for the next one.
    auto layoutRow = [&] {
        const double a = sumOf(rowAreas);
        const double w = remaining.width();
        const double h = remaining.height();
        // The row runs along the shorter side: a column at the left when the space is wide or
        // square, else a strip along the top. This is the same side the loop below measures the
        // ratios with.
        const bool column = w >= h;
        const double side = column ? h : w;
        // The strip's thickness. A widget of zero width or height gives zero areas and a zero
        // side; this check and the ones for `length` then yield empty rectangles instead of
        // dividing by zero.
        const double t = side != 0 ? a / side : 0;
        double offset = 0;
        for (std::size_t k = 0; k < row.size(); ++k) {
            const double length = a == 0 ? 0 : rowAreas[k] / (t != 0 ? t : 1);
            const QRectF rect = column ? QRectF(QPointF(remaining.left(), remaining.top() + offset),
                                                QPointF(remaining.left() + t, remaining.top() + offset + length))
                                       : QRectF(QPointF(remaining.left() + offset, remaining.top()),
                                                QPointF(remaining.left() + offset + length, remaining.top() + t));
            // Only ordinary children advance the counter, so the slate tile does not use up a
            // palette colour and the others are coloured by their rank in size.
            const QColor colour = row[k]->isOther ? vl::slate : vl::categoryColour(counter++);
            tiles.push_back({row[k], rect, colour});
            offset += length;
        }
        // The next row is laid out in what is left, so this has to come after the loop that reads
        // `remaining` for the tile rectangles.
        if (column) remaining.setLeft(remaining.left() + t);
        else remaining.setTop(remaining.top() + t);
        row.clear();
        rowAreas.clear();
    };

    for (std::size_t i = 0; i < items.size();) {
        const double side = std::min(remaining.width(), remaining.height());
        if (!row.empty()) {
            // Tries the row with the child added before committing to it. Items come in descending
            // order, so appending keeps the trial row sorted as worst() needs.
            std::vector<double> with = rowAreas;
            with.push_back(area(items[i]));
            if (worst(with, side) > worst(rowAreas, side)) {
                layoutRow();
                // `i` has not moved: the same child is looked at again, now with an empty row that
                // takes it without a test. That is why the loop always gets on.
                continue;
            }
        }
        row.push_back(items[i]);
        rowAreas.push_back(area(items[i]));
        ++i;
    }
    // The loop closes a row only when a further child would spoil it, so the last row is still
    // pending here.
    if (!row.empty()) layoutRow();
    return tiles;
}

// Neighbouring tiles end up 3 px apart. A tile less than 3 px wide or high gets a negative size
// here, which paintTile() and the tick ring test for before drawing.
QRectF paintedRect(const Tile& tile) { return tile.rect.adjusted(1.5, 1.5, -1.5, -1.5); }

bool roomForLabel(const QRectF& painted) { return painted.width() > 54 && painted.height() > 30; }

// The channels are made linear before they are weighted. The 0.05 keeps the division defined for
// black: white on black is 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The result is opaque, and the alpha stored in `top` itself is ignored; only the `alpha` argument
// counts. White at 0.9 over black gives 0.9 in each channel.
QColor composite(const QColor& top, double alpha, const QColor& below) {
    auto mix = [alpha](double t, double b) { return t * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), below.redF())), static_cast<float>(mix(top.greenF(), below.greenF())),
                            static_cast<float>(mix(top.blueF(), below.blueF())));
}

QColor tileLabelColour(const QColor& tile, double alpha, const QColor& backdrop) {
    const QColor fill = composite(tile, alpha, backdrop);
    // On a tie the label is white.
    return contrastRatio(Qt::white, fill) >= contrastRatio(vl::ink, fill) ? QColor(Qt::white) : vl::ink;
}

// At the fill's own 0.78 a label on the danger colour over the dark card reaches 4.4 in white or ink;
// from 0.9 up every colour of the palette passes 4.5 with one of the two.
double tileLabelAlpha(bool hot) { return hot ? 0.95 : 0.9; }

// In a 400 px wide area a pointer at x = 300 has no room on its right (300 + 16 + 260 > 400), so
// the box goes to 300 - 260 - 12 = 28. At x = 200 the same flip gives -72, which the clamp moves
// to 0. The vertical limits are fixed allowances, not the height that paintTooltip() works out.
QPointF tooltipOrigin(QPointF pointer, QSizeF area) {
    double x = pointer.x() + 16;
    if (area.width() < pointer.x() + 16 + kTooltipWidth) x = pointer.x() - kTooltipWidth - 12;
    // The inner max keeps the upper bound from falling below 0 when the treemap is narrower than
    // the box; std::clamp needs its bounds in order.
    x = std::clamp(x, 0.0, std::max(0.0, area.width() - kTooltipWidth));
    double y = pointer.y() + 14;
    if (area.height() < pointer.y() + 90) y = pointer.y() - 80;
    y = std::clamp(y, 0.0, std::max(0.0, area.height() - 70));
    return {x, y};
}

// --- accessibility: the treemap is a list whose items are its tiles

class TileAccessible : public QAccessibleInterface {
public:
    // Keeps the index and not the tile, because the tiles are replaced on each layout; the tile is
    // looked up again on each question.
    TileAccessible(Treemap* map, int index) : map_(map), index_(index) {}
    bool isValid() const override { return map_ != nullptr && index_ < static_cast<int>(map_->tiles().size()); }
    // A tile has no QObject of its own; it is reached through its parent and its index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return map_->window()->windowHandle(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(map_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Only the name is answered, with the text that describe() builds from the current tile.
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return map_->describe(map_->tiles()[static_cast<std::size_t>(index_)]);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = map_->tiles()[static_cast<std::size_t>(index_)].rect.toAlignedRect();
        // Screen readers work in screen coordinates, the tiles in the widget's, so the corner is
        // mapped while the size stays as it is.
        return QRect(map_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        s.focused = map_->hasFocus() && map_->focusedTile() == index_;
        s.selected = map_->focusedTile() == index_;
        const DiskNode& node = *map_->tiles()[static_cast<std::size_t>(index_)].node;
        // The same test that the mouse and the Space key make before they call the toggle: a tile
        // for the grouped rest, or one without a path, cannot be ticked.
        if (!node.isOther && !node.path.empty()) {
            s.checkable = true;
            s.checked = map_->isSelected(node);
        }
        return s;
    }

private:
    Treemap* map_;
    int index_;
};

// Presents the treemap to assistive tools as a list. An item's interface is made the first time it
// is asked for and is registered with QAccessible, which then owns it; only its id is kept, at the
// index of its tile. An id of 0 means the item has not been made yet.
class TreemapAccessible : public QAccessibleWidget {
public:
    explicit TreemapAccessible(Treemap* map) : QAccessibleWidget(map, QAccessible::List), map_(map) {}
    ~TreemapAccessible() override { forget(); }

    int childCount() const override { return static_cast<int>(map_->tiles().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // child() is const yet fills the ids on demand, which is why they are mutable. They need
        // one slot per tile before the index below is used.
        if (ids_.size() != map_->tiles().size()) ids_.assign(map_->tiles().size(), 0);
        QAccessible::Id& id = ids_[static_cast<std::size_t>(index)];
        // Registering passes ownership to Qt, so the object must be released through its id, as
        // forget() does, and not with delete.
        if (id == 0) id = QAccessible::registerAccessibleInterface(new TileAccessible(map_, index));
        return QAccessible::accessibleInterface(id);
    }
    // Finds only items that child() has already made; for anything else the answer is -1, as Qt
    // expects.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t k = 0; k < ids_.size(); ++k)
            if (ids_[k] != 0 && QAccessible::accessibleInterface(ids_[k]) == child) return static_cast<int>(k);
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        return map_->hasFocus() && map_->focusedTile() >= 0 ? child(map_->focusedTile()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const Tile* tile = map_->tileAt(map_->mapFromGlobal(QPoint(x, y)));
        // tileAt() returns a pointer into the vector behind tiles(), so the distance from its
        // start is the tile's index.
        return tile != nullptr ? child(static_cast<int>(tile - map_->tiles().data())) : nullptr;
    }
    // After a new layout the old tiles are gone.
    void forget() {
        // Deleting by id also removes the item from Qt's own table. Clearing the list afterwards
        // makes child() create fresh items for the new tiles.
        for (QAccessible::Id id : ids_)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

private:
    Treemap* map_;
    mutable std::vector<QAccessible::Id> ids_;
};

namespace {

// Qt offers each installed factory the class names of an object; returning null for a name that is
// not ours lets it go on to other factories and base classes. The string has to match the class's
// full name with its namespaces, or the treemap falls back to a plain widget's interface.
QAccessibleInterface* treemapFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("velarin::app::Treemap") && object != nullptr && object->isWidgetType())
        return new TreemapAccessible(static_cast<Treemap*>(object));
    return nullptr;
}

}  // namespace

// --- Treemap

Treemap::Treemap(VLContext& context, const DiskNode& shown, Action primary, Action secondary, std::function<void()> up,
                 QWidget* parent)
    : QWidget(parent), context_(context), shown_(shown), primary_(std::move(primary)), secondary_(std::move(secondary)),
      up_(std::move(up)) {
    // Factories are installed for the whole process, so this is done once however many treemaps
    // are built.
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(treemapFactory); });
    // Without tracking, Qt sends mouse moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(shown.name));
    setAccessibleDescription(context.tr("disk.clickHint"));
    connect(&context.theme(), &Theme::changed, this, [this] {
        // Label colours in the cached picture were chosen against the old theme's background, so
        // the picture has to be drawn again and not just shown again.
        base_ = QImage();
        update();
    });
    // Gives the widget its tiles before the first resize event, so that tiles() and focusPath()
    // work straight after construction.
    relayout();
}

// The share is measured against the folder's own size: 250 bytes in a folder of 1000 pass 0.25 to
// fmtPercent(). A folder of size 0 gives 0 rather than a division by zero.
QString Treemap::describe(const Tile& tile) const {
    const Localization& loc = context_.loc();
    const double share = shown_.size > 0 ? static_cast<double>(tile.node->size) / static_cast<double>(shown_.size) : 0.0;
    return nodeName(*tile.node, context_) + ", " + fmtBytes(tile.node->size, loc) + ", " + fmtPercent(share, loc);
}

// Right and bottom edges are left out, so a point on the border between two tiles belongs to the
// one that starts there. The pointer returned is good until the next layout.
const Tile* Treemap::tileAt(QPointF point) const {
    for (const Tile& tile : tiles_) {
        const QRectF& r = tile.rect;
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) return &tile;
    }
    return nullptr;
}

// Either function may be empty. Without `toggle`, Space and Ctrl+click act as the primary action.
void Treemap::setSelection(std::function<bool(const DiskNode&)> isSelected, Action toggle) {
    isSelected_ = std::move(isSelected);
    toggle_ = std::move(toggle);
    update();
}

// The caller does not say which tiles changed, so each one is announced. The ticks are not part of
// the cached picture, which makes a plain update() enough on screen.
void Treemap::selectionChanged() {
    update();
    if (!QAccessible::isActive()) return;
    for (std::size_t k = 0; k < tiles_.size(); ++k) {
        QAccessible::State changed;
        // In this event a set flag means that the property changed, not that it is now on; the
        // reader then asks the tile for its state.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(static_cast<int>(k));
        QAccessible::updateAccessibility(&event);
    }
}

// Nothing happens when no tile has this path. Only the tile index moves: the widget neither takes
// the keyboard focus nor turns the ring on here.
void Treemap::focusPath(const std::string& path) {
    for (std::size_t k = 0; k < tiles_.size(); ++k)
        if (tiles_[k].node->path == path) setFocusedTile(static_cast<int>(k));
}

void Treemap::relayout() {
    tiles_ = layoutTiles(shown_, QSizeF(size()));
    // A null picture is the sign for paintEvent() to draw the resting tiles again.
    base_ = QImage();
    // Asking for the interface would create one, so it is done only when an assistive tool is in
    // use.
    if (QAccessible::isActive())
        if (auto* face = dynamic_cast<TreemapAccessible*>(QAccessible::queryAccessibleInterface(this))) face->forget();
    // Keeps the index usable for the code that reads tiles_ with it: a focus on 7 with 5 tiles
    // left becomes 4, and with none left -1.
    if (focused_ >= static_cast<int>(tiles_.size())) focused_ = tiles_.empty() ? -1 : static_cast<int>(tiles_.size()) - 1;
    // The hover is remembered as a node, not as a tile, so it can outlive the replaced tiles; it
    // is dropped when the last pointer position no longer meets one.
    if (hovered_ != nullptr && tileAt(pointer_) == nullptr) hovered_ = nullptr;
    update();
}

void Treemap::resizeEvent(QResizeEvent*) { relayout(); }

void Treemap::setHovered(const DiskNode* node, QPointF position) {
    // A move inside the same tile still goes on, because the tooltip follows the pointer.
    if (node == hovered_ && position == pointer_) return;
    hovered_ = node;
    pointer_ = position;
    // The hand promises something to open: only a folder with listed children gets it.
    const bool drills = node != nullptr && node->isDir && !node->children.empty();
    setCursor(drills ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void Treemap::mouseMoveEvent(QMouseEvent* event) {
    const Tile* tile = tileAt(event->position());
    setHovered(tile != nullptr ? tile->node : nullptr, event->position());
}

void Treemap::leaveEvent(QEvent*) {
    hovered_ = nullptr;
    setCursor(Qt::ArrowCursor);
    update();
}

void Treemap::mouseReleaseEvent(QMouseEvent* event) {
    // Using the mouse hides the focus ring until the keyboard is used again.
    keyboardFocus_ = false;
    const Tile* tile = tileAt(event->position());
    if (tile == nullptr) return;
    // On macOS Qt reports Command as ControlModifier and the Control key as MetaModifier; either
    // one counts.
    const bool tick = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (event->button() == Qt::LeftButton && tick && toggle_) {
        // A Ctrl+click on a tile that cannot be ticked does nothing; it does not fall through to
        // the primary action.
        if (!tile->node->isOther && !tile->node->path.empty()) toggle_(*tile->node);
    } else if (event->button() == Qt::LeftButton && primary_) primary_(*tile->node);
    else if (event->button() == Qt::RightButton && secondary_) secondary_(*tile->node);
}

void Treemap::focusInEvent(QFocusEvent* event) {
    // The ring marks the tile that keys act on; a click needs none.
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    // The first time, focus starts on tile 0, the largest child. After that focused_ is kept while
    // the focus is elsewhere, so coming back returns to the same tile.
    if (focused_ < 0 && !tiles_.empty()) focused_ = 0;
    setFocusedTile(focused_);
    QWidget::focusInEvent(event);
}

void Treemap::focusOutEvent(QFocusEvent* event) {
    // The ring is drawn only while the widget has focus, so it has to be repainted away.
    update();
    QWidget::focusOutEvent(event);
}

// The index is not checked: callers pass an index within tiles_, or -1 for none. It doubles as the
// child number in the event, which is how the reader finds the item through
// TreemapAccessible::child().
void Treemap::setFocusedTile(int index) {
    focused_ = index;
    update();
    if (index < 0 || !QAccessible::isActive()) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

// Picks the lowest score among the tiles whose centre lies ahead. Pressing Right at a centre of
// (50, 50), a tile centred at (150, 60) scores 100 + 2 * 10 = 120 and one at (90, 110) scores 40 +
// 2 * 60 = 160, so the first wins although the other starts nearer. With nothing ahead the focus
// stays where it is.
int Treemap::neighbour(int key) const {
    if (focused_ < 0) return tiles_.empty() ? -1 : 0;
    const QPointF from = tiles_[static_cast<std::size_t>(focused_)].rect.center();
    int best = focused_;
    double bestScore = std::numeric_limits<double>::max();
    for (std::size_t k = 0; k < tiles_.size(); ++k) {
        if (static_cast<int>(k) == focused_) continue;
        const QPointF d = tiles_[k].rect.center() - from;
        double along = 0, across = 0;
        switch (key) {
            case Qt::Key_Left: along = -d.x(), across = d.y(); break;
            case Qt::Key_Right: along = d.x(), across = d.y(); break;
            case Qt::Key_Up: along = -d.y(), across = d.x(); break;
            // Stands for the down arrow: keyPressEvent() calls this for the four arrow keys only.
            default: along = d.y(), across = d.x(); break;
        }
        // Leaves out tiles behind and tiles level with the current one; the half pixel absorbs
        // rounding in centres that should line up.
        if (along <= 0.5) continue;
        // Straight ahead counts more than off to the side.
        const double score = along + 2 * std::abs(across);
        // On equal scores the lower index, which is the larger or equally large tile, is kept.
        if (score < bestScore) bestScore = score, best = static_cast<int>(k);
    }
    return best;
}

void Treemap::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    keyboardFocus_ = true;
    // Relies on relayout() having kept focused_ within the tiles.
    const Tile* focused = focused_ >= 0 ? &tiles_[static_cast<std::size_t>(focused_)] : nullptr;
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            setFocusedTile(neighbour(key));
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!tiles_.empty()) setFocusedTile(key == Qt::Key_Home ? 0 : static_cast<int>(tiles_.size()) - 1);
            return;
        case Qt::Key_Space:
            if (toggle_) {  // Space ticks, as in the list beside; Enter opens
                if (focused != nullptr && !focused->node->isOther && !focused->node->path.empty()) toggle_(*focused->node);
                return;
            }
            // With no toggle set there is nothing to tick, so Space opens like Enter.
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (focused != nullptr && primary_) primary_(*focused->node);
            return;
        case Qt::Key_Backspace:
            if (up_) up_();
            return;
        case Qt::Key_Menu:
            if (focused != nullptr && secondary_) secondary_(*focused->node);
            return;
        case Qt::Key_F10:
            // Shift+F10 is the usual keyboard way to a context menu; F10 without Shift goes on to
            // the base class.
            if ((event->modifiers() & Qt::ShiftModifier) && focused != nullptr && secondary_) {
                secondary_(*focused->node);
                return;
            }
            break;
        default:
            break;
    }
    // The base class leaves keys it does not use unaccepted, so the parent widget can still act on
    // them.
    QWidget::keyPressEvent(event);
}

// Draws one tile, either at rest into the cached picture or hot straight onto the widget. The
// label's room and its colour are worked out alike in both cases; only opacities and the outline
// change.
void Treemap::paintTile(QPainter& p, const Tile& tile, bool hot) const {
    const QRectF r = paintedRect(tile);
    if (r.width() <= 0 || r.height() <= 0) return;
    const QFont nameFont = tileFont(12.5, QFont::Bold);
    const QFont sizeFont = tileFont(11, QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    // Passing roomForLabel() is not enough: both text lines must also fit with 8 px to spare,
    // which depends on the font's real height.
    const bool labelled = roomForLabel(r) && nameMetrics.height() + sizeMetrics.height() < r.height() - 8;
    const QRectF labelBox(r.left() + 8, r.top() + 6, r.width() - 14, nameMetrics.height() + sizeMetrics.height());
    // A labelled tile keeps one opacity under its label, so the label's colour can be chosen for that
    // one backdrop; the fade runs on beyond it. The gradient pads its first colour before its start.
    QLinearGradient fill(labelled ? labelBox.bottomRight() : r.topLeft(), r.bottomRight());
    // A gradient needs two different points; when the label box ends exactly at the tile's corner,
    // it starts at the top left instead.
    if (fill.start() == fill.finalStop()) fill.setStart(r.topLeft());
    QColor from = tile.colour, to = tile.colour;
    // Under a label this must be the same opacity that is passed to tileLabelColour() below, or
    // the colour would be chosen for a fill that is not there.
    from.setAlphaF(static_cast<float>(labelled ? tileLabelAlpha(hot) : hot ? 0.95 : 0.78));
    to.setAlphaF(hot ? 0.75f : 0.5f);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    QColor outline(Qt::white);
    outline.setAlphaF(hot ? 0.8f : 0.18f);
    p.setPen(QPen(outline, hot ? 1.6 : 0.8));
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
    // The badge takes 14 px plus a 4 px margin, so smaller tiles go without it.
    if (tile.node->incomplete && r.width() > 22 && r.height() > 22) {
        // Not all of it could be read: its size is a floor, not the whole.
        const QRectF badge(r.right() - 18, r.top() + 4, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(vl::amber);
        p.drawEllipse(badge);
        p.setPen(QColor(0x1A, 0x1A, 0x1A));
        p.setFont(tileFont(9.5, QFont::Bold));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
    }
    if (!labelled) return;
    const double width = labelBox.width();
    // The card beneath: the glass fill over the window's background.
    const VLColors& palette = context_.vl();
    // The glass colour's own alpha is applied once, as the argument, which yields the opaque
    // backdrop that composite() and the contrast test need.
    const QColor backdrop = composite(QColor(palette.glass.rgb()), palette.glass.alphaF(), palette.bg);
    p.setPen(tileLabelColour(tile.colour, tileLabelAlpha(hot), backdrop));
    p.setFont(nameFont);
    const QRectF nameBox(r.left() + 8, r.top() + 6, width, nameMetrics.height());
    // Names read left to right inside the tile, in every language.
    drawTileText(p, nameBox, nameMetrics.elidedText(nodeName(*tile.node, context_), Qt::ElideRight, width));
    p.setFont(sizeFont);
    drawTileText(p, QRectF(nameBox.left(), nameBox.bottom(), width, sizeMetrics.height()),
                    sizeMetrics.elidedText(fmtBytes(tile.node->size, context_.loc()), Qt::ElideRight, width));
}

void Treemap::paintEvent(QPaintEvent*) {
    // The tiles at rest are drawn once per layout into an image; a hover only redraws its own tile.
    const qreal ratio = devicePixelRatioF();
    // Besides a new layout or theme, a changed pixel ratio also calls for a new picture: 400 by
    // 300 at a ratio of 2 needs 800 by 600 pixels, for example after a move to a sharper screen.
    if (base_.isNull() || base_.size() != size() * ratio) {
        base_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Lets the painter below use the widget's coordinates while it draws at full resolution.
        base_.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, and the gaps between tiles have to let the card
        // show through.
        base_.fill(Qt::transparent);
        QPainter cache(&base_);
        cache.setRenderHint(QPainter::Antialiasing);
        for (const Tile& tile : tiles_) paintTile(cache, tile, false);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tile* hot = nullptr;
    for (const Tile& tile : tiles_)
        if (tile.node == hovered_) hot = &tile;
    // The fills are translucent, so the resting copy of the hovered tile is cut out of the
    // picture; otherwise it would show through the hot one drawn in its place.
    if (hot != nullptr) {
        QPainterPath rest;
        rest.addRect(QRectF(rect()));
        QPainterPath own;
        own.addRect(hot->rect);
        p.setClipPath(rest.subtracted(own));
    }
    p.drawImage(QPointF(0, 0), base_);
    p.setClipping(false);
    if (hot != nullptr) paintTile(p, *hot, true);
    // Drawn live and not cached, so a tick does not force the resting tiles to be drawn again.
    if (isSelected_) {
        // Ticked tiles: a ring in the accent colour and a tick in the corner.
        for (const Tile& tile : tiles_) {
            if (tile.node->isOther || !isSelected_(*tile.node)) continue;
            const QRectF r = paintedRect(tile);
            if (r.width() <= 0 || r.height() <= 0) continue;
            p.setPen(QPen(vl::accent, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
            if (r.width() > 26 && r.height() > 26) {
                const QRectF badge(r.right() - 20, r.bottom() - 20, 16, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(vl::accent);
                p.drawEllipse(badge);
                paintIcon(p, badge, Icon::check, 13, vl::ink);
            }
        }
    }
    if (hasFocus() && keyboardFocus_ && focused_ >= 0) {
        const QRectF r = paintedRect(tiles_[static_cast<std::size_t>(focused_)]);
        p.setPen(QPen(vl::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
    }
    // Last, so that the box lies over tiles, ticks and the focus ring.
    if (hot != nullptr) paintTooltip(p, *hot, pointer_);
}

void Treemap::paintTooltip(QPainter& p, const Tile& tile, QPointF pointer) const {
    const Localization& loc = context_.loc();
    const DiskNode& node = *tile.node;
    const double share = shown_.size > 0 ? static_cast<double>(node.size) / static_cast<double>(shown_.size) : 0.0;
    QString facts = fmtBytes(node.size, loc) + factSeparator(loc) + fmtPercent(share, loc);
    if (node.files >= 1) facts += factSeparator(loc) + trCount("common.files", node.files, loc);
    const QString path = node.path.empty() ? QString() : shortPath(QString::fromStdString(node.path), 60);

    const QFont bold = uiFont(10, QFont::Bold);
    const QFont plain = uiFont(9.5);
    const QFont small = uiFont(8.5);
    const double inner = kTooltipWidth - 2 * kTooltipInset;
    const double line = QFontMetricsF(bold).height();
    const double factsLine = QFontMetricsF(plain).height();
    // The 4 px here and in the next line are the gap above that line of text; an absent line adds
    // neither text nor gap to the box's height.
    const double pathLine = path.isEmpty() ? 0 : QFontMetricsF(small).height() + 4;
    const double warningLine = node.incomplete ? QFontMetricsF(plain).height() + 4 : 0;
    const double height = 2 * kTooltipInset + line + 4 + factsLine + warningLine + pathLine;

    const QPointF origin = tooltipOrigin(pointer, QSizeF(size()));
    const QRectF box(origin, QSizeF(kTooltipWidth, height));
    // This local shares its name with the namespace. A name before `::` is looked up among
    // namespaces and types only, so vl::amber below still means the constant.
    const VLColors& vl = context_.theme().vl();
    // Four faint layers, each 1 px larger and all moved 3 px down, overlap most near the box and
    // thin out away from it.
    for (int spread = 1; spread <= 4; ++spread) {  // a soft shadow
        QColor shade(0, 0, 0, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(box.adjusted(-spread, -spread + 3, spread, spread + 3), 12 + spread, 12 + spread);
    }
    p.setPen(QPen(vl.border, 1));
    p.setBrush(vl.surface);
    p.drawRoundedRect(box, 12, 12);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is chosen here by hand, so AlignAbsolute is needed to stop Qt from mirroring it a
    // second time.
    const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    double y = box.top() + kTooltipInset;
    const QRectF swatch(rtl ? box.right() - kTooltipInset - 10 : box.left() + kTooltipInset, y + (line - 10) / 2, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(tile.colour);
    p.drawRoundedRect(swatch, 3, 3);
    p.setPen(vl.text);
    p.setFont(bold);
    // The 16 px are the 10 px swatch and a 6 px gap, taken from the left, or from the right in a
    // right-to-left layout.
    const QRectF nameRow(box.left() + kTooltipInset + (rtl ? 0 : 16), y, inner - 16, line);
    p.drawText(nameRow, start, QFontMetricsF(bold).elidedText(nodeName(node, context_), Qt::ElideRight, nameRow.width()));
    y += line + 4;
    p.setPen(vl.textDim);
    p.setFont(plain);
    p.drawText(QRectF(box.left() + kTooltipInset, y, inner, factsLine), start,
               QFontMetricsF(plain).elidedText(facts, Qt::ElideRight, inner));
    y += factsLine + 4;
    if (node.incomplete) {
        p.setPen(vl::amber);
        p.drawText(QRectF(box.left() + kTooltipInset, y, inner, factsLine), start,
                   QFontMetricsF(plain).elidedText(context_.tr("disk.incomplete"), Qt::ElideRight, inner));
        // warningLine already contains the gap to the next line.
        y += warningLine;
    }
    if (!path.isEmpty()) {
        p.setPen(vl.textFaint);
        p.setFont(small);
        // A path reads left to right in every language.
        drawTileText(p, QRectF(box.left() + kTooltipInset, y, inner, pathLine - 4),
                        QFontMetricsF(small).elidedText(path, Qt::ElideMiddle, inner));
    }
}

}  // namespace velarin::app
