#include "app/views/ui/motion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QWidget>

#include "app/core/theme/theme.h"

namespace velarin::app {
namespace {

// Forwards the events that change the answer of motionAllowed to `sync`.
class MotionWatcher : public QObject {
public:
    MotionWatcher(QWidget* widget, std::function<void()> sync) : QObject(widget), sync_(std::move(sync)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange: sync_(); break;
        default: break;
        }
        return false;
    }
    void sync() { sync_(); }

private:
    std::function<void()> sync_;
};

}  // namespace

bool motionAllowed(const QWidget* widget, const Theme& theme) {
    if (stillFrames() || theme.reducedMotion() || !widget->isVisible()) return false;
    const QWidget* window = widget->window();
    return window->isActiveWindow() && !window->isMinimized();
}

void watchMotion(QWidget* widget, const Theme& theme, std::function<void()> sync) {
    auto* watcher = new MotionWatcher(widget, std::move(sync));
    QObject::connect(&theme, &Theme::motionChanged, watcher, &MotionWatcher::sync);
    // Window events reach only the widgets that are shown; a change of the application's state (all
    // windows in the background, or the desktop locked) reaches every watcher.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, watcher, &MotionWatcher::sync);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, watcher, &MotionWatcher::sync);
}

}  // namespace velarin::app
