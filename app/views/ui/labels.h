#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTextLayout>

#include <memory>
#include <QWidget>

class QPainter;
class QAbstractScrollArea;

#include <optional>

#include "app/core/theme/theme.h"

namespace velarin::app {

// Which palette colour a text takes; `fixed` uses the colour given.
enum class TextRole { text, dim, faint, fixed };

QColor roleColour(const VLColors& vl, TextRole role, const QColor& fixed = {});

// Draws `text` laid out left to right whatever the surrounding direction (paths, sizes); `alignment`
// places it in `rect` as given (use Qt::AlignAbsolute sides).
void drawLeftToRight(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

// Thin, rounded scroll bars in the palette's colours for `area`, following theme changes.
void themeScrollBars(QAbstractScrollArea* area, Theme& theme);

// Wrapping text in one of the palette's roles, re-coloured when the theme changes.
class ThemedLabel : public QLabel {
public:
    ThemedLabel(const QString& text, TextRole role, const QFont& font, Theme& theme, QWidget* parent = nullptr);
    void setFixedColour(const QColor& colour);
    // At most `lines` lines; the rest is cut with an ellipsis (0: no limit).
    void setMaxLines(int lines);
    // The paragraph's direction, for a text whose letters do not tell it (names and numbers only, each
    // isolated): otherwise it follows its first strong letter, as QLabel does.
    void setTextDirection(Qt::LayoutDirection direction);
    // Lets a path in the text wrap after its slashes when it is longer than a line (word wrap only), so
    // that a long path neither runs past the edge nor widens the page.
    void setPathBreaks(bool breaks);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    QString laidOutText() const;
    // Lays `text` out to `width` into `layout` as QLabel places plain text; returns its height.
    double layOut(QTextLayout& layout, int width, Qt::Alignment sides, Qt::LayoutDirection direction) const;
    TextRole role_;
    QColor fixed_;
    int maxLines_ = 0;
    bool pathBreaks_ = false;
    std::optional<Qt::LayoutDirection> direction_;
    Theme& theme_;
    // The text laid out once for what it depends on: the window repaints under its labels several times
    // a second (the ambient light), and shaping the text anew on each paint is most of a label's cost.
    struct Layout {
        QString text;
        QFont font;
        int width = -1;
        int alignment = 0;
        bool wrap = false;
        bool operator==(const Layout&) const = default;
    };
    Layout laidOut_;
    std::unique_ptr<QTextLayout> layout_;
    double layoutHeight_ = 0;
};

// One line of text cut with an ellipsis when it does not fit. A path or a size can be pinned to
// left-to-right so that it reads the same in both languages.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString& text, TextRole role, const QFont& font, Theme& theme, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setFixedColour(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    // Lays the text out left to right whatever the surrounding direction.
    void setLeftToRight(bool ltr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    TextRole role_;
    QColor fixed_;
    Qt::Alignment alignment_ = Qt::AlignLeading | Qt::AlignVCenter;
    bool ltr_ = false;
    Theme& theme_;
};

}  // namespace velarin::app
