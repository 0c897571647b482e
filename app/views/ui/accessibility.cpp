/*
 * Makes controls that paint themselves known to assistive technology and helps the keyboard move
 * among them. Once installAccessibility() has registered controlFactory(), a widget that also
 * derives from AccessibleControl is represented by a ControlAccessible, which asks the control
 * afresh at each query and sends presses back to it. A control announces its changes through the
 * notify functions. The remaining helpers draw the focus ring, turn selection into toggles, and
 * move scroll position and focus.
 */
#include "app/views/ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

#include <typeinfo>

#include "app/core/theme/theme.h"

namespace velarin::app {
namespace {

bool pressable(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ListItem: return true;
    default: return false;
    }
}

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlAccessible(QWidget* widget, AccessibleControl* control) : QAccessibleWidget(widget), control_(control) {}

    QAccessible::Role role() const override { return control_->accessibleRole(); }

    // A name set on the widget wins over the control's own label, and empty help or a missing
    // value falls through to Qt's answer. A value of 0.456 becomes 45.6 and reads as "46%".
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? control_->accessibleLabel() : own;
        }
        if (t == QAccessible::Description && !control_->accessibleHelp().isEmpty()) return control_->accessibleHelp();
        if (t == QAccessible::Value) {
            if (const auto v = control_->accessibleValue()) return QString::number(qRound(*v * 100)) + '%';
        }
        return QAccessibleWidget::text(t);
    }

    // Flags are only added: a control can report itself disabled while its widget is enabled, but
    // cannot clear what Qt has set.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::State own = control_->accessibleStates();
        s.checkable |= own.checkable;
        s.checked |= own.checked;
        s.checkStateMixed |= own.checkStateMixed;
        s.busy |= own.busy;
        s.selectable |= own.selectable;
        s.selected |= own.selected;
        s.pressed |= own.pressed;
        s.disabled |= own.disabled;
        s.expandable |= own.expandable;
        s.expanded |= own.expanded;
        s.collapsed |= own.collapsed;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const QAccessible::Role r = role();
        if (pressable(r) && widget()->isEnabled())
            names.prepend(r == QAccessible::CheckBox ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            if (widget()->isEnabled()) control_->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only a control with a value offers this interface, so a plain button is not taken for a
        // gauge. The cast matters because the result is a void pointer and the second base lies at
        // another address than the first.
        if (t == QAccessible::ValueInterface && control_->accessibleValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // A gauge reads as a percentage.
    QVariant currentValue() const override { return control_->accessibleValue().value_or(0) * 100; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    AccessibleControl* control_;
};

// Returning null leaves the object to Qt's other factories. The dynamic cast goes sideways, from
// QWidget to an unrelated base, and succeeds only if the object has both.
QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* control = dynamic_cast<AccessibleControl*>(widget)) return new ControlAccessible(widget, control);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    (void)installed;
}

// `changed` marks which flags flipped, not their new values; those are read through state(), so
// the control must be updated before this call.
void notifyAccessibleState(QWidget* widget, QAccessible::State changed) {
    if (!QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void notifyAccessibleName(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void paintFocusRing(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The caller's painter may be dimmed; the ring is still drawn at full strength.
    painter.setOpacity(1.0);
    // A soft halo under the line tells it from a selected control's accent hairline.
    QColor halo = vl::accent;
    halo.setAlphaF(0.35);
    painter.setPen(QPen(halo, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setPen(QPen(vl::accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

bool showsFocusRing(const QWidget* widget) { return widget->hasFocus(); }

// The view needs its model before this call, since setting one later brings a new selection model
// that this connection does not watch.
void toggleRowsOnAccessibleSelect(QAbstractItemView& view, std::function<void(const QModelIndex&)> toggle) {
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    QItemSelectionModel* selection = view.selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, &view,
                     [selection, toggle = std::move(toggle)](const QItemSelection& selected, const QItemSelection&) {
                         if (selected.isEmpty()) return;
                         QList<QPersistentModelIndex> rows;
                         for (const QModelIndex& index : selected.indexes()) rows.append(index);  // selectable rows only
                         // The selection serves only as a signal, so it is emptied at once and the
                         // same row can be selected again. Clearing emits selectionChanged once
                         // more, with nothing newly selected, and the early return above ends that
                         // round.
                         selection->clearSelection();
                         // A toggle may change the model: each row is looked up again.
                         for (const QPersistentModelIndex& row : rows)
                             if (row.isValid()) toggle(row);
                     });
}

void scrollIntoView(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(widget, 0, 8);
            return;
        }
    }
}

// True means forward. Left gives false in a left-to-right layout and true in a right-to-left one;
// keys other than the arrows give nullopt.
std::optional<bool> arrowDirection(int key, Qt::LayoutDirection direction) {
    const bool rtl = direction == Qt::RightToLeft;
    switch (key) {
    case Qt::Key_Up: return false;
    case Qt::Key_Down: return true;
    case Qt::Key_Left: return rtl;
    case Qt::Key_Right: return !rtl;
    default: return std::nullopt;
    }
}

bool focusPeer(QWidget* from, bool forward) {
    QWidget* parent = from->parentWidget();
    if (!parent) return false;
    QList<QWidget*> peers;
    // Peers are siblings of exactly the same class, in child order. `from` is kept even if it
    // could not take focus itself, or its position would be lost.
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (typeid(*w) == typeid(*from) && (w == from || (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))))
            peers.append(w);
    const qsizetype at = peers.indexOf(from);
    // There is no wrapping: with three peers, going forward from index 2 gives 3 and returns
    // false, leaving the focus where it is.
    const qsizetype next = at + (forward ? 1 : -1);
    if (at < 0 || next < 0 || next >= peers.size()) return false;
    peers[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace velarin::app
