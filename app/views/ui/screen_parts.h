#pragma once

#include <QColor>
#include <QString>

#include <functional>

#include "app/views/ui/controls.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// The 14 colours of categories (junk categories, treemap tiles), by position modulo 14.
QColor categoryColour(int index);

// The big "Scan" button of a screen's welcome hero; inert while `enabled` is false.
GradientButton* scanButton(VLContext& context, std::function<void()> scan, bool enabled = true);
// The small "Scan again" button of a header or an all-clear hero.
GhostButton* rescanButton(VLContext& context, std::function<void()> scan, bool small = true);
// `body` in a frameless, transparent scroll area: a body taller than the room left under a screen's
// header scrolls instead of making the window grow past its size.
QWidget* scrollingBody(QWidget* body, Theme& theme);
// The control's name for screen readers, in the UI's language.
template <typename W>
W* named(W* widget, const QString& name) {
    widget->setAccessibleName(name);
    return widget;
}

}  // namespace velarin::app
