#pragma once

#include <QCheckBox>

#include "app/core/theme/theme.h"
#include "app/views/ui/accessibility.h"

namespace velarin::app {

// A square checkbox that shows a state it is told (checked, mixed or unchecked) and does not change it
// itself: a press (mouse, Space) only emits `clicked`, and the owner sets the new state from its store.
// Screen readers hear the state and the accessible name, and their toggle is a press too.
class TriStateBox : public QCheckBox, public AccessibleControl {
public:
    TriStateBox(Theme& theme, const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return accessibleName(); }
    QAccessible::State accessibleStates() const override;
    bool accessiblePress() override;

protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
};

}  // namespace velarin::app
