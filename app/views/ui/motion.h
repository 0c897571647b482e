#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace velarin::app {

class Theme;

// Still frames for screenshots (VELARIN_STILL set): animations hold one fixed frame, so the same state
// always renders the same picture.
inline bool stillFrames() {
    static const bool still = qEnvironmentVariableIsSet("VELARIN_STILL");
    return still;
}

// Whether a decorative animation in `widget` may run now: never for screenshots or when the user asked
// for less motion, and otherwise only while the widget is shown in its window and that window is the
// active one and not minimised. An idle app in the background then wakes no processor at all.
bool motionAllowed(const QWidget* widget, const Theme& theme);

// Calls `sync` (on `widget`'s thread, while it lives) whenever motionAllowed may have changed its answer:
// the widget shown or hidden, its window activated, deactivated or minimised, the setting changed.
void watchMotion(QWidget* widget, const Theme& theme, std::function<void()> sync);

}  // namespace velarin::app
