/*
 * Turns an ordinary widget into a window handle by filtering its mouse events: a left press hands
 * the move to the window system, and both handled events stop here, so the widget itself never
 * sees them.
 */
#pragma once

#include <QMouseEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace velarin::app {

// Dragging moves the window; a double click maximises or restores it.
class WindowDragArea : public QObject {
public:
    explicit WindowDragArea(QWidget* area) : QObject(area) { area->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* area = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // windowHandle() is null until the window has a native counterpart.
            if (QWindow* window = area->window()->windowHandle()) window->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            QWidget* window = area->window();
            window->isMaximized() ? window->showNormal() : window->showMaximized();
            return true;
        }
        return false;
    }
};

}  // namespace velarin::app
