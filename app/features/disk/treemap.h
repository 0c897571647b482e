#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// One laid-out rectangle of the treemap, in the treemap's own coordinates (origin top-left).
struct Tile {
    const DiskNode* node = nullptr;
    QRectF rect;
    QColor colour;
};

// The squarified layout of `shown`'s children of size 1 or more in a `size` area: rows are filled
// while adding the next child does not worsen the row's worst aspect ratio. Tiles always fill from the
// top-left corner, whatever the language's direction. The tiles point into `shown`.
std::vector<Tile> layoutTiles(const DiskNode& shown, QSizeF size);

// The worst aspect ratio of a row of tiles with these areas (largest first) along a side of `side`.
double worst(const std::vector<double>& areas, double side);

// The rectangle a tile paints in: its own, 1.5 px in on every side.
QRectF paintedRect(const Tile& tile);
// A tile's label is tried only in a painted rectangle wider than 54 px and taller than 30 px.
bool roomForLabel(const QRectF& painted);

// The contrast ratio of two opaque colours, from their relative luminance: 1 (the same) to 21 (black
// and white), the same whichever comes first.
double contrastRatio(const QColor& a, const QColor& b);
// `top` at `alpha` over the opaque `below`.
QColor composite(const QColor& top, double alpha, const QColor& below);
// The colour of a tile's label: white or ink, whichever stands out more from the tile's colour at
// `alpha` over `backdrop` (the card the treemap sits on).
QColor tileLabelColour(const QColor& tile, double alpha, const QColor& backdrop);
// The opacity of a tile's fill under its label (the fill fades beyond it): enough that white or ink
// reaches a contrast of 4.5 on every tile colour in both themes.
double tileLabelAlpha(bool hot);

// Where the tooltip box (260 px wide) goes for a pointer at `pointer` over an `area`-sized treemap:
// right of and below the pointer, flipped to the left near the right edge and above near the bottom.
QPointF tooltipOrigin(QPointF pointer, QSizeF area);

// The treemap of one folder. Hovering shows a tooltip; the primary click (or Enter on the focused tile)
// runs `primary` with the tile's node, the secondary click (or the menu key) runs `secondary`; Backspace
// runs `up`. Arrow keys move the focus from tile to tile by position. With a selection set, ticked tiles
// are ringed, and Ctrl+click or Space ticks or unticks a tile.
class Treemap : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const DiskNode&)>;
    Treemap(VLContext& context, const DiskNode& shown, Action primary, Action secondary, std::function<void()> up,
            QWidget* parent = nullptr);

    const std::vector<Tile>& tiles() const { return tiles_; }
    // Which tiles are ticked, and what ticks one; the treemap asks again on selectionChanged().
    void setSelection(std::function<bool(const DiskNode&)> isSelected, Action toggle);
    bool isSelected(const DiskNode& node) const { return isSelected_ && isSelected_(node); }
    void selectionChanged();
    // Moves the keyboard's tile to the one of `path`, when shown.
    void focusPath(const std::string& path);
    const DiskNode* hovered() const { return hovered_; }
    int focusedTile() const { return focused_; }
    // True while the focus came from, or was last used by, the keyboard: then the focused tile is ringed.
    bool keyboardFocus() const { return keyboardFocus_; }
    // The name, size and share of a tile, as the screen reader says it.
    QString describe(const Tile& tile) const;
    // The tile a point lies in (left and top edges inclusive), or none.
    const Tile* tileAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TreemapAccessible;
    void relayout();
    void setHovered(const DiskNode* node, QPointF position);
    void setFocusedTile(int index);
    void paintTile(QPainter& p, const Tile& tile, bool hot) const;
    void paintTooltip(QPainter& p, const Tile& tile, QPointF pointer) const;
    // The next tile from the focused one in the direction of `key`, by the centres' positions.
    int neighbour(int key) const;

    VLContext& context_;
    const DiskNode& shown_;
    Action primary_;
    Action secondary_;
    std::function<void()> up_;
    std::function<bool(const DiskNode&)> isSelected_;
    Action toggle_;
    std::vector<Tile> tiles_;
    const DiskNode* hovered_ = nullptr;
    QPointF pointer_;
    int focused_ = -1;
    bool keyboardFocus_ = false;
    QImage base_;  // every tile at rest, for the current layout and theme
};

}  // namespace velarin::app
