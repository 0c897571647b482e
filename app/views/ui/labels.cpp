/*
 * Draws the UI's text in theme colours, wrapped or on one line, and keeps paths readable in
 * right-to-left rows. ThemedLabel stores its colour in the palette and restyles on a theme change,
 * while ElidedLabel looks the colour up on each paint and only needs a repaint. ThemedLabel
 * measures and paints through the same layOut when path breaks are on, so the height it asks for
 * suits the lines it draws. Both labels hold a reference to the Theme, which must outlive them.
 */
#include "app/views/ui/labels.h"

#include "app/core/format/format.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyle>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace velarin::app {

QColor roleColour(const VLColors& vl, TextRole role, const QColor& fixed) {
    switch (role) {
    case TextRole::text: return vl.text;
    case TextRole::dim: return vl.textDim;
    case TextRole::faint: return vl.textFaint;
    case TextRole::fixed: return fixed;
    }
    return vl.text;
}

void drawLeftToRight(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) {
    // The painter lays text out in the widget's direction whatever a text option says; a left-to-right
    // isolate keeps "/Users/x" from becoming "Users/x/" in a right-to-left row.
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the text keeps its own order
    // and does not disturb what surrounds it.
    painter.drawText(rect, QChar(0x2066) + text + QChar(0x2069), option);
}

void themeScrollBars(QAbstractScrollArea* area, Theme& theme) {
    // The style sheet goes on the bars alone: on the area it would reach every label inside, whose own
    // palette (the theme's text colours) a style sheet overrides.
    area->viewport()->setAutoFillBackground(false);
    // Runs once now and again on each theme change, since the sheet holds the colour as fixed
    // text. HexArgb writes the alpha into that text; a plain colour name would lose it. The
    // connection ends with area, but theme is captured by reference.
    auto apply = [area, &theme] {
        QColor handle = theme.vl().textFaint;
        handle.setAlphaF(0.55);
        const QString sheet = QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 36px; margin: 0 2px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                                  .arg(handle.name(QColor::HexArgb));
        area->verticalScrollBar()->setStyleSheet(sheet);
        area->horizontalScrollBar()->setStyleSheet(sheet);
    };
    apply();
    QObject::connect(&theme, &Theme::changed, area, apply);
}

ThemedLabel::ThemedLabel(const QString& text, TextRole role, const QFont& font, Theme& theme, QWidget* parent)
    : QLabel(text, parent), role_(role), theme_(theme) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    restyle();
    QObject::connect(&theme_, &Theme::changed, this, [this] { restyle(); });
}

void ThemedLabel::setFixedColour(const QColor& colour) {
    role_ = TextRole::fixed;
    fixed_ = colour;
    restyle();
}

void ThemedLabel::setMaxLines(int lines) {
    maxLines_ = lines;
    if (lines > 0) {
        setWordWrap(true);
        // Computed from the font at the time of the call, so set the font first. With a line
        // spacing of 18, 3 lines allow 3 * 18 + 2 = 56 pixels.
        setMaximumHeight(fontMetrics().lineSpacing() * lines + 2);
    }
    update();
}

void ThemedLabel::setTextDirection(Qt::LayoutDirection direction) {
    // Read by the paint path without a line limit; the limited one follows the widget's layout
    // direction.
    direction_ = direction;
    update();
}

void ThemedLabel::setPathBreaks(bool breaks) {
    pathBreaks_ = breaks;
    if (breaks) setWordWrap(true);
    // Path breaks switch the size hints to this class's own measuring, so the parent layout has to
    // ask again.
    updateGeometry();
    update();
}

QString ThemedLabel::laidOutText() const { return pathBreaks_ ? wrappablePaths(text()) : text(); }

double ThemedLabel::layOut(QTextLayout& layout, int width, Qt::Alignment sides, Qt::LayoutDirection direction) const {
    // The caller has already resolved the side; AlignAbsolute stops Qt from mirroring it a second
    // time.
    QTextOption option((sides & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font(), this).leading();
    // Lines on whole pixels, the leading between them only, as QLabel lays them out.
    double height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    layout.endLayout();
    return std::max(height, 0.0);
}

bool ThemedLabel::hasHeightForWidth() const { return pathBreaks_ || QLabel::hasHeightForWidth(); }

int ThemedLabel::heightForWidth(int width) const {
    if (!pathBreaks_) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    // A layout of its own, because the kept one belongs to the width last painted and a parent may
    // try several widths.
    QTextLayout layout(laidOutText(), font());
    return static_cast<int>(std::ceil(layOut(layout, width - m.left() - m.right(), Qt::AlignLeft, layoutDirection()))) +
           m.top() + m.bottom();
}

QSize ThemedLabel::sizeHint() const {
    if (!pathBreaks_) return QLabel::sizeHint();
    // One line when it fits in about 80 characters, else that width and the lines it takes.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().averageCharWidth() * 80);
    return {width, heightForWidth(width)};
}

QSize ThemedLabel::minimumSizeHint() const {
    if (!pathBreaks_) return QLabel::minimumSizeHint();
    // The same rule with a narrower cap: at 7 pixels per average character, a text 400 wide asks
    // for at least 112 and the height it wraps to there.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().averageCharWidth() * 16);
    return {width, heightForWidth(width)};
}

void ThemedLabel::restyle() {
    QPalette pal = palette();
    // Sets the one colour role on a copy of the current palette, so the other roles stay as they
    // are.
    pal.setColor(QPalette::WindowText, roleColour(theme_.vl(), role_, fixed_));
    setPalette(pal);
}

void ThemedLabel::paintEvent(QPaintEvent* event) {
    if (maxLines_ <= 0) {
        // Empty text and an explicit indent are left to QLabel, as the layout here takes no
        // account of an indent.
        if (text().isEmpty() || indent() > 0) return QLabel::paintEvent(event);
        // As QLabel draws plain text, from a layout kept between paints.
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // QLabel takes plain text's direction from the text itself, and its sides from that direction.
        const Qt::LayoutDirection direction = direction_ ? *direction_ : text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const Qt::Alignment sides = QStyle::visualAlignment(direction, alignment());
        // The key to the kept layout. Colour is not part of it, because the pen is set at drawing
        // time: a theme change repaints without shaping the text again.
        const Layout wanted{text(), font(), area.width(), static_cast<int>(sides), wordWrap()};
        if (!layout_ || !(wanted == laidOut_)) {
            laidOut_ = wanted;
            layout_ = std::make_unique<QTextLayout>(laidOutText(), font(), this);
            layout_->setCacheEnabled(true);
            layoutHeight_ = layOut(*layout_, area.width(), sides, direction);
        }
        double y = area.top();
        // bottom() is the last pixel inside, hence the + 1. In an area 40 high from 0, a text 16
        // high starts at 39 + 1 - 16 = 24, or at 12 when centred.
        if (sides & Qt::AlignBottom) y = area.bottom() + 1 - layoutHeight_;
        else if (sides & Qt::AlignVCenter) y = area.top() + (area.height() - layoutHeight_) / 2;
        QPainter p(this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        layout_->draw(&p, QPointF(area.left(), y));
        return;
    }
    // QLabel cannot stop after n lines with an ellipsis: lay the text out and cut the last line.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    QString shownText = text();
    // QTextLayout takes a single paragraph and breaks lines at this separator, not at a newline.
    // One character replaces another, so positions in the text still hold.
    shownText.replace('\n', QChar::LineSeparator);
    QTextLayout layout(shownText, font());
    // Resolved to a side as QLabel does it: the default (left, not absolute) is the start of the line,
    // the right in Persian.
    const Qt::Alignment sides = QStyle::visualAlignment(layoutDirection(), alignment());
    QTextOption option(sides);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    const QRect area = contentsRect();
    double y = 0;
    for (int n = 0; n < maxLines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        const bool last = n == maxLines_ - 1;
        const QString rest = shownText.mid(line.textStart());
        if (last && line.textStart() + line.textLength() < shownText.size()) {
            layout.endLayout();
            const QString cut = fontMetrics().elidedText(rest.section(QChar::LineSeparator, 0, 0), Qt::ElideRight, area.width());
            p.drawText(QRectF(area.x(), area.y() + y, area.width(), fontMetrics().lineSpacing()),
                       static_cast<int>((sides & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute | Qt::AlignTop), cut);
            return;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // The lines were placed from 0 downwards, so the text starts at the top whatever the vertical
    // alignment.
    layout.draw(&p, area.topLeft());
}

ElidedLabel::ElidedLabel(const QString& text, TextRole role, const QFont& font, Theme& theme, QWidget* parent)
    : QWidget(parent), text_(text), role_(role), theme_(theme) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void ElidedLabel::setFixedColour(const QColor& colour) {
    role_ = TextRole::fixed;
    fixed_ = colour;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void ElidedLabel::setLeftToRight(bool ltr) {
    ltr_ = ltr;
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()};
}
// A minimum width of 0 lets a row squeeze the label; the ellipsis takes up the loss.
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(roleColour(theme_.vl(), role_, fixed_));
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    if (!ltr_) {
        p.drawText(rect(), static_cast<int>(alignment_), shown);
        return;
    }
    // A left-to-right text still sits on the reading side: the start of the row in Persian is the right.
    Qt::Alignment align = alignment_;
    // AlignLeading has the same value as AlignLeft, so either one, or no horizontal flag, means
    // the start of the row. It becomes a real side here because drawLeftToRight adds
    // AlignAbsolute, which turns mirroring off: right in Persian, left otherwise. Right and centre
    // pass through unchanged.
    if (align & Qt::AlignLeading || !(align & Qt::AlignHorizontal_Mask))
        align = (align & ~Qt::AlignHorizontal_Mask) | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    drawLeftToRight(p, rect(), align, shown);
}

}  // namespace velarin::app
