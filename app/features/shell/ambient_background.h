#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "app/core/theme/theme.h"

class QPainter;

namespace velarin::app {

// The ambient background: a gradient and three slow, soft lights. The lights drift a few pixels a
// second, so 8 frames a second look continuous and keep the frame cheap. They hold still while the
// window is in the background, minimised or hidden, and when the user asked for less motion.
class AmbientBackground : public QWidget {
public:
    AmbientBackground(Theme& theme, QWidget* parent);
    bool isDrifting() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintScene(QPainter& p);

    QImage frame_;
    bool stale_ = true;
    Theme& theme_;
    QTimer timer_;
    QElapsedTimer clock_;   // runs while the lights drift
    qint64 restedMs_ = 0;   // the cycle time they drifted before they last rested
};

}  // namespace velarin::app
