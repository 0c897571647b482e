/*
 * Paints an 18 by 18 box, centred in its widget, from the current check state, and reports the
 * same state to assistive technology. A screen reader's press goes through click(), so the owner
 * gets one signal whatever the source, and the mark changes only when the check state is set anew.
 */
#include "app/views/ui/check_box.h"

#include <QPainter>

#include "app/views/ui/icons.h"

namespace velarin::app {

TriStateBox::TriStateBox(Theme& theme, const QString& accessibleName, QWidget* parent) : QCheckBox(parent), theme_(theme) {
    installAccessibility();
    setTristate(true);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

// Qt's own interface would flip the state and tell the owner nothing.
QAccessible::State TriStateBox::accessibleStates() const {
    QAccessible::State s;
    s.checkable = true;
    s.checked = checkState() == Qt::Checked;
    // Mixed and checked exclude each other here, since both are read from the one check state.
    s.checkStateMixed = checkState() == Qt::PartiallyChecked;
    return s;
}

bool TriStateBox::accessiblePress() {
    click();
    return true;
}

void TriStateBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const QRectF square(QRectF(rect()).center() - QPointF(9, 9), QSizeF(18, 18));
    if (hasFocus()) {
        p.setPen(QPen(vl::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(-3, -3, 3, 3), 7, 7);
    }
    if (checkState() == Qt::Unchecked) {
        p.setPen(QPen(vl.textFaint, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen, the outline's outer edge falls where the filled square's edge
        // is, so the box keeps its size between states.
        p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(vl::accent);
    p.drawRoundedRect(square, 5, 5);
    if (checkState() == Qt::Checked) {
        paintIcon(p, square, Icon::check, 15, vl::ink);
    } else {
        p.setBrush(vl::ink);
        p.drawRoundedRect(QRectF(square.center() - QPointF(5, 1.25), QSizeF(10, 2.5)), 1.25, 1.25);
    }
}

}  // namespace velarin::app
