/*
 * Paints a gradient with three drifting lights into a small image and stretches that image over
 * the widget. While motion is allowed, a timer calls advance(), which renders the next frame,
 * compares it with the one held and requests a repaint of the differing areas; paintEvent() then
 * draws from the held frame. A resize or theme change drops that frame, and the next paint renders
 * a new one. The position in the drift is the time saved in restedMs_ plus whatever the running
 * clock shows.
 */
#include "app/features/shell/ambient_background.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

#include "app/views/ui/motion.h"

namespace velarin::app {
namespace {

// 16 × 16 pixels of the quarter-size frame: 64 × 64 on screen.
constexpr int kBlock = 16;

// Fractions are cut off, so 1001 × 602 gives 250 × 150. The minimum of 1 keeps a tiny widget from
// asking for a null image, which cannot be painted on.
QSize smallSize(QSize size) {
    return {std::max(1, static_cast<int>(size.width() * AmbientBackground::kScale)),
            std::max(1, static_cast<int>(size.height() * AmbientBackground::kScale))};
}

}  // namespace

AmbientBackground::AmbientBackground(Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    // Qt then paints nothing beneath this widget, so paintEvent() has to cover all of the area it
    // is given. It does, as the frame has no transparency.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(kFrameMs);
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
    watchMotion(this, theme_, [this] {
        // The cycle's clock stops with the lights, so they go on from where they rested.
        if (motionAllowed(this, theme_)) {
            // The callback may come again with nothing changed. Restarting a running clock would
            // lose the time not yet added to restedMs_.
            if (!timer_.isActive()) {
                clock_.start();
                timer_.start();
            }
        } else if (timer_.isActive()) {
            timer_.stop();
            // The elapsed time must be saved before the clock is invalidated; from then on
            // render() counts restedMs_ alone.
            restedMs_ += clock_.elapsed();
            clock_.invalidate();
        }
    });
    QObject::connect(&theme_, &Theme::changed, this, [this] {
        // The theme's colours are baked into the frame, so it cannot be reused.
        frame_ = QImage();
        update();
    });
}

QRegion AmbientBackground::changedBlocks(const QImage& before, const QImage& after, int block) {
    // The comparison below reads 4 bytes per pixel, hence the depth test. A dropped frame is a
    // null image of another size, so it also ends here and everything is repainted.
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return QRegion(QRect(QPoint(0, 0), after.size()));
    QRegion changed;
    const int w = after.width(), h = after.height();
    for (int by = 0; by < h; by += block) {
        const int rows = std::min(block, h - by);
        int runStart = -1;  // a run of changed blocks along the row becomes one rectangle
        // Takes one step past the right edge, where nothing differs, to close a run still open
        // there. With a width of 40 and blocks of 16, a run begun at 16 closes at 48 and is cut to
        // 24 pixels. `block` must be positive or the loops never end.
        for (int bx = 0;; bx += block) {
            bool differs = false;
            if (bx < w) {
                const int cols = std::min(block, w - bx);
                for (int y = by; y < by + rows && !differs; ++y)
                    differs = std::memcmp(before.constScanLine(y) + bx * 4, after.constScanLine(y) + bx * 4,
                                          static_cast<std::size_t>(cols) * 4) != 0;
            }
            if (differs && runStart < 0) runStart = bx;
            if (!differs && runStart >= 0) {
                changed += QRect(runStart, by, std::min(bx, w) - runStart, rows);
                runStart = -1;
            }
            if (bx >= w) break;
        }
    }
    return changed;
}

void AmbientBackground::advance() {
    const QSize small = smallSize(size());
    QImage next = render(small);
    // Compare first, then replace: frame_ still holds what was last rendered.
    const QRegion changed = changedBlocks(frame_, next, kBlock);
    frame_ = std::move(next);
    if (changed.isEmpty()) return;
    // Back to the widget's pixels, a pixel wider on each side for the smoothing between samples.
    QRegion dirty;
    // A block at 16, 16 pixels wide, becomes 64 to 127 on the widget and, with the margin, 63 to
    // 128.
    const double up = 1.0 / kScale;
    for (const QRect& r : changed)
        dirty += QRect(static_cast<int>(r.x() * up) - 1, static_cast<int>(r.y() * up) - 1, static_cast<int>(r.width() * up) + 2,
                       static_cast<int>(r.height() * up) + 2);
    update(dirty);
}

void AmbientBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size test in paintEvent() would not notice every resize: widths of 1000 and 1003 both
    // give 250, yet the lights are placed by the full width.
    frame_ = QImage();
}

void AmbientBackground::paintEvent(QPaintEvent* event) {
    // Views above (a pulsing dot, a hovered row) repaint small parts often; they reuse the frame.
    if (frame_.isNull() || frame_.size() != smallSize(size())) frame_ = render(smallSize(size()));
    const QRect area = event->rect();
    // Kept in fractions, so a partial repaint samples the same spots as a full one: x = 10 starts
    // at 2.5 in the frame.
    const QRectF source(area.x() * kScale, area.y() * kScale, area.width() * kScale, area.height() * kScale);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(area), frame_, source);
}

QImage AmbientBackground::render(QSize small) const {
    QImage image(small, QImage::Format_RGB32);
    QPainter p(&image);
    // From here on all coordinates are widget pixels; the painter shrinks them into the frame.
    p.scale(kScale, kScale);
    const VLColors& vl = theme_.vl();
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, vl.bg);
    base.setColorAt(1, vl.bgAlt);
    p.fillRect(rect(), base);

    const qint64 ms = restedMs_ + (clock_.isValid() ? clock_.elapsed() : 0);
    // The fraction of a 24-second cycle: 30,000 ms gives 0.25. With stillFrames() the moment is
    // fixed, so the picture does not depend on the clock.
    const double cycle = stillFrames() ? 0.35 : std::fmod(static_cast<double>(ms) / 24000.0, 1.0);
    const double phase = cycle * 2 * M_PI;
    const double a = theme_.isDark() ? 0.14 : 0.10;
    struct Light {
        double x, y, radius;
        QColor colour;
        double alpha, k;
    };
    const Light lights[] = {{0.78, 0.12, 220, vl::accent, a, 0}, {0.35, 0.95, 260, vl::sky, 0.8 * a, 2.1},
                            {0.95, 0.75, 180, vl::violet, 0.6 * a, 4.2}};
    p.setPen(Qt::NoPen);
    for (const Light& l : lights) {
        const QPointF centre(l.x * width() + 60 * std::cos(phase + l.k), l.y * height() + 40 * std::sin(0.8 * phase + l.k));
        // A radial fall-off stands in for the blur: the light fades out over about twice its radius.
        QRadialGradient glow(centre, l.radius * 1.8);
        // Full strength up to 45 % of the glow, then down to the same colour at zero alpha. For a
        // radius of 220 the glow reaches 396 pixels and starts to fade at about 178.
        QColor inner = l.colour;
        inner.setAlphaF(l.alpha);
        QColor outer = l.colour;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(0.45, inner);
        glow.setColorAt(1, outer);
        p.setBrush(glow);
        p.drawEllipse(centre, l.radius * 1.8, l.radius * 1.8);
    }
    p.end();
    return image;
}

}  // namespace velarin::app
