#pragma once

#include <QAccessible>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QModelIndex;
class QWidget;
class QPainter;

namespace velarin::app {

// What a painted control tells a screen reader. A widget that implements it gets an accessible
// interface with this role, name, state and press action (installAccessibility() must have run, which
// every control's constructor does).
class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    // The name in the UI's language; the widget's own accessibleName, when set, wins.
    virtual QString accessibleLabel() const = 0;
    // Checked, mixed, busy, selected and the like; focus, visibility and enabled come from the widget.
    virtual QAccessible::State accessibleStates() const { return {}; }
    virtual QString accessibleHelp() const { return {}; }
    // Runs the control's action as a click would; false when there is nothing to run.
    virtual bool accessiblePress() { return false; }
    // A gauge's value, 0 … 1; none for anything else.
    virtual std::optional<double> accessibleValue() const { return std::nullopt; }
};

// Registers the interfaces of our painted controls with Qt's accessibility; safe to call again.
void installAccessibility();

// Tells assistive technology that `widget`'s state or name changed (cheap when none listens).
void notifyAccessibleState(QWidget* widget, QAccessible::State changed);
void notifyAccessibleName(QWidget* widget);

// The keyboard focus ring in the accent colour, drawn around `shape` just inside the widget.
void paintFocusRing(QPainter& painter, const QPainterPath& shape);
// True when `widget` has focus that came from the keyboard (or assistive technology), not a click.
bool showsFocusRing(const QWidget* widget);

// For a list whose rows are ticked rather than selected. Qt gives each row a Toggle action that
// selects or unselects it in the view, which would do nothing in a view without selection. Here the view
// takes selections (multi-selection), but its own clicks and keys must select nothing (its
// selectionCommand answers NoUpdate, its selectAll does nothing). What assistive technology selects,
// a row's Toggle action or the list's selection, goes to `toggle` row by row and is unselected at once,
// so every Toggle flips the row's tick.
void toggleRowsOnAccessibleSelect(QAbstractItemView& view, std::function<void(const QModelIndex&)> toggle);

// Scrolls the nearest scroll area around `widget` so that it is in view (the keyboard reached it).
void scrollIntoView(QWidget* widget);

// Arrow keys inside a group: moves the focus from `from` to the previous or next peer of the same kind
// (same class, same parent, shown and focusable) in reading order. False when there is none.
bool focusPeer(QWidget* from, bool forward);
// Which way an arrow key moves in reading order, mirrored for right to left; none for other keys.
std::optional<bool> arrowDirection(int key, Qt::LayoutDirection direction);

}  // namespace velarin::app
