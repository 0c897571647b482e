#pragma once

#include <QColor>
#include <QGradient>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/theme/theme.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

// The category of a file by its extension (lower case, compared exactly): "video", "image", "archive",
// "disk", "doc" or "other".
QString extCategory(const QString& ext);
// The icon of a file by its extension; a separate table from the categories on purpose.
Icon iconForExt(const QString& ext);

// The shares, in parts of 1000, of the blocks of a segment bar: one per segment above 0, each at least 1.
std::vector<int> segmentShares(const std::vector<double>& values);

// An icon at a fixed size, in one colour or, without one, in the brand gradient.
class IconView : public QWidget {
public:
    IconView(Icon icon, int size, std::optional<QColor> colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    std::optional<QColor> colour_;
};

// A control that runs its action on a click. Without an action, or while it is not ready (a busy
// button), it ignores clicks and shows the plain pointer. It repaints on hover and on theme changes.
class Pressable : public QWidget {
    Q_OBJECT

public:
    void setAction(std::function<void()> action);
    bool isActive() const { return action_ && ready(); }

protected:
    Pressable(Theme& theme, QWidget* parent);
    virtual bool ready() const { return true; }
    // Re-measures and repaints after a change; subclasses that size themselves extend it.
    virtual void refresh();
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

    Theme& theme_;

private:
    std::function<void()> action_;
};

// A pill filled with a gradient; disabled without an action or while busy (then a spinner stands in for
// the icon).
class GradientButton : public Pressable {
    Q_OBJECT

public:
    GradientButton(Theme& theme, QString label, QGradient gradient, QWidget* parent = nullptr);
    void setIcon(std::optional<Icon> icon);
    void setBusy(bool busy);
    void setBig(bool big);

protected:
    void paintEvent(QPaintEvent*) override;
    bool ready() const override { return !busy_; }
    void refresh() override;

private:
    QString label_;
    QGradient gradient_;
    std::optional<Icon> icon_;
    bool busy_ = false;
    bool big_ = false;
    QVariantAnimation spin_;
};

// An outlined, transparent pill; in `danger` for destructive actions; dimmed and inert without an action.
class GhostButton : public Pressable {
    Q_OBJECT

public:
    GhostButton(Theme& theme, QString label, QWidget* parent = nullptr);
    void setIcon(std::optional<Icon> icon);
    void setDanger(bool danger);
    void setSmall(bool small);

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh() override;

private:
    QString label_;
    std::optional<Icon> icon_;
    bool danger_ = false;
    bool small_ = false;
};

// A round button holding an icon at half its size, with an optional tooltip.
class IconGhostButton : public Pressable {
    Q_OBJECT

public:
    IconGhostButton(Theme& theme, Icon icon, int size, QWidget* parent = nullptr);
    void setColour(std::optional<QColor> colour);  // textDim when none

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    std::optional<QColor> colour_;
};

// A rounded chip: tinted and outlined in its colour when selected, glass otherwise.
class Chip2 : public Pressable {
    Q_OBJECT

public:
    Chip2(Theme& theme, QString label, QWidget* parent = nullptr);
    void setColour(QColor colour);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setIcon(std::optional<Icon> icon);

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh() override;

private:
    QString label_;
    QColor colour_ = vl::accent;
    bool selected_ = false;
    std::optional<Icon> icon_;
};

// A ring filled clockwise from the top to a fraction, sweeping through a gradient's colours.
class RingGauge : public QWidget {
public:
    static constexpr int kAnimationMs = 900;
    RingGauge(Theme& theme, double diameter, double stroke, QGradientStops colours, QWidget* parent = nullptr);
    // Animates from 0 to `value` clamped to 0 … 1.
    void setValue(double value);
    double shownValue() const { return shown_; }
    double targetValue() const { return target_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
    double stroke_;
    QGradientStops colours_;
    double target_ = 0;
    double shown_ = 0;
    QVariantAnimation animation_;
};

// A rounded bar split into coloured blocks by value, in reading order.
class SegmentBar : public QWidget {
public:
    struct Segment {
        double value;
        QColor colour;
    };
    SegmentBar(Theme& theme, int height, QWidget* parent = nullptr);
    void setSegments(std::vector<Segment> segments);
    const std::vector<Segment>& segments() const { return segments_; }
    // Draws a bar of `segments` over a `track` into `box`, as the widget does (for painted rows).
    static void paint(QPainter& p, const QRectF& box, const std::vector<Segment>& segments, const QColor& track, bool rtl);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
    std::vector<Segment> segments_;
};

}  // namespace velarin::app
