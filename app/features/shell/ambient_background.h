#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "app/core/theme/theme.h"

class QPainter;

namespace velarin::app {

// The ambient background: a gradient and three slow, soft lights. The lights drift at most 16 pixels a
// second and fade out over hundreds, so a pixel changes by about one colour level a second: 2 frames a
// second look as continuous as 60, and only the parts of the picture that changed are repainted (every
// view above a repainted part paints again, which is most of the cost). They hold still while the
// window is in the background, minimised or hidden, and when the user asked for less motion.
class AmbientBackground : public QWidget {
public:
    static constexpr int kFrameMs = 500;
    // The scene is drawn at a quarter of the size; the scaling smooths it.
    static constexpr double kScale = 0.25;

    AmbientBackground(Theme& theme, QWidget* parent);
    bool isDrifting() const { return timer_.isActive(); }

    // What differs between two frames of the same size, in blocks of `block` pixels of theirs: the
    // region to repaint, in the frames' own pixels. Everything when the sizes differ.
    static QRegion changedBlocks(const QImage& before, const QImage& after, int block);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws the scene at this moment into a frame of `small` size.
    QImage render(QSize small) const;
    // The next frame of the drift: repaints only where it differs from the one on screen.
    void advance();

    QImage frame_;
    Theme& theme_;
    QTimer timer_;
    QElapsedTimer clock_;   // runs while the lights drift
    qint64 restedMs_ = 0;   // the cycle time they drifted before they last rested
};

}  // namespace velarin::app
