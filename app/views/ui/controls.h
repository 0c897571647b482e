#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QGradient>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/theme/theme.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

// The category of a file by its extension (lower case, compared exactly): "video", "image", "archive",
// "disk", "doc" or "other", as the host's type filter knows them (protocol/file_types.h).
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
    // Drawn once per size and screen scale: the window repaints under icons several times a second.
    QPixmap picture_;
};

// A control that runs its action on a click, on Space or Enter while it has the keyboard focus, and on
// a screen reader's press. Without an action, or while it is not ready (a busy button), it is disabled:
// it ignores presses, shows the plain pointer and is left out of the Tab order. Tab reaches it; arrow
// keys move to its peers of the same kind beside it (a group of chips). It repaints on hover, focus and
// theme changes, with the accent focus ring while the keyboard is on it.
class Pressable : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    void setAction(std::function<void()> action);
    bool isActive() const { return action_ && ready(); }
    // A tri-state box's third state (some, not all, of what it stands for is chosen).
    void setMixed(bool mixed);
    bool isMixed() const { return mixed_; }

    QAccessible::Role accessibleRole() const override;
    QString accessibleLabel() const override { return toolTip(); }
    QAccessible::State accessibleStates() const override;
    bool accessiblePress() override;

protected:
    Pressable(Theme& theme, QWidget* parent);
    virtual bool ready() const { return true; }
    // Re-measures and repaints after a change; subclasses that size themselves extend it.
    virtual void refresh();
    // The outline the focus ring follows: the widget's pill by default.
    virtual QPainterPath focusShape() const;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The owner of a checkable control decides its state (setSelected); a click only runs the action.
    void nextCheckState() override {}
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

    Theme& theme_;

private:
    std::function<void()> action_;
    bool mixed_ = false;
};

// A pill filled with a gradient; disabled without an action or while busy (then a spinner stands in for
// the icon).
class GradientButton : public Pressable {
    Q_OBJECT

public:
    GradientButton(Theme& theme, QString label, QGradient gradient, QWidget* parent = nullptr);
    void setLabel(QString label);
    void setIcon(std::optional<Icon> icon);
    void setBusy(bool busy);
    void setBig(bool big);
    bool isBusy() const { return busy_; }
    QString accessibleLabel() const override { return label_; }
    QAccessible::State accessibleStates() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool ready() const override { return !busy_; }
    void refresh() override;
    QPainterPath focusShape() const override;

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
    QString accessibleLabel() const override { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh() override;

private:
    QString label_;
    std::optional<Icon> icon_;
    bool danger_ = false;
    bool small_ = false;
};

// A round button holding an icon at half its size, with an optional tooltip. A screen reader reads the
// tooltip as its name; one without a tooltip needs setAccessibleName.
class IconGhostButton : public Pressable {
    Q_OBJECT

public:
    IconGhostButton(Theme& theme, Icon icon, int size, QWidget* parent = nullptr);
    void setColour(std::optional<QColor> colour);  // textDim when none

protected:
    void paintEvent(QPaintEvent*) override;
    QPainterPath focusShape() const override;

private:
    Icon icon_;
    std::optional<QColor> colour_;
};

// A rounded chip: tinted and outlined in its colour when selected, glass otherwise. A screen reader
// hears a check box, checked while selected; arrow keys move through the chips beside it. A chip that
// leads somewhere instead of choosing (a breadcrumb's entry) is a button, selected where the user is.
class Chip2 : public Pressable {
    Q_OBJECT

public:
    enum class Kind { choice, link };
    Chip2(Theme& theme, QString label, QWidget* parent = nullptr);
    Chip2(Theme& theme, QString label, Kind kind, QWidget* parent = nullptr);
    void setColour(QColor colour);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setIcon(std::optional<Icon> icon);
    QString accessibleLabel() const override { return label_; }
    QAccessible::State accessibleStates() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh() override;

private:
    QString label_;
    QColor colour_ = vl::accent;
    bool selected_ = false;
    std::optional<Icon> icon_;
};

// A ring filled clockwise from the top to a fraction, sweeping through a gradient's colours (spread
// evenly round the ring, the first repeated at the end). A screen reader hears a progress bar whose
// name the screen sets with setAccessibleName.
class RingGauge : public QWidget, public AccessibleControl {
public:
    static constexpr int kAnimationMs = 900;
    RingGauge(Theme& theme, double diameter, double stroke, QGradientStops colours, QWidget* parent = nullptr);
    // Shows `value` clamped to 0 … 1: the first value grows from 0, a later one moves on from what is
    // shown, each over 900 ms; the value already shown changes nothing.
    void setValue(double value);
    double shownValue() const { return shown_; }
    double targetValue() const { return target_; }
    // The sweep's stops as painted, clockwise from the top (0) round to the top again (1).
    static QGradientStops sweepStops(const QGradientStops& colours);

    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleLabel() const override { return {}; }
    std::optional<double> accessibleValue() const override { return target_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintRing(QPainter& p) const;
    Theme& theme_;
    double stroke_;
    QGradientStops colours_;
    double target_ = 0;
    double shown_ = 0;
    bool valued_ = false;  // a value was set
    QVariantAnimation animation_;
    // The ring as last drawn: it stands still between updates while the window repaints under it.
    QPixmap picture_;
    double picturedShown_ = -1;
    QColor picturedTrack_;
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
