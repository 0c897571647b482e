#pragma once

#include <QCheckBox>

#include "app/core/theme/theme.h"

namespace velarin::app {

// A square checkbox that shows a state it is told (checked, mixed or unchecked) and does not change it
// itself: a press (mouse, Space) only emits `clicked`, and the owner sets the new state from its store.
// Screen readers hear the state and the accessible name.
class TriStateBox : public QCheckBox {
public:
    TriStateBox(Theme& theme, const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
};

}  // namespace velarin::app
