#include "app/features/shell/ambient_background.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "app/views/ui/motion.h"

namespace velarin::app {

AmbientBackground::AmbientBackground(Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(125);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        stale_ = true;
        update();
    });
    watchMotion(this, theme_, [this] {
        // The cycle's clock stops with the lights, so they go on from where they rested.
        if (motionAllowed(this, theme_)) {
            if (!timer_.isActive()) {
                clock_.start();
                timer_.start();
            }
        } else if (timer_.isActive()) {
            timer_.stop();
            restedMs_ += clock_.elapsed();
            clock_.invalidate();
        }
    });
    QObject::connect(&theme_, &Theme::changed, this, [this] {
        stale_ = true;
        update();
    });
}

void AmbientBackground::paintEvent(QPaintEvent* event) {
    // Soft lights need no detail: draw at a quarter of the size and let the scaling smooth them.
    constexpr double kScale = 0.25;
    const QSize small(std::max(1, static_cast<int>(width() * kScale)), std::max(1, static_cast<int>(height() * kScale)));
    if (frame_.size() != small) {
        frame_ = QImage(small, QImage::Format_RGB32);
        stale_ = true;
    }
    // Views above (a pulsing dot, a hovered row) repaint small parts often; they reuse the frame.
    if (stale_) {
        QPainter p(&frame_);
        p.scale(kScale, kScale);
        paintScene(p);
        stale_ = false;
    }
    const QRect area = event->rect();
    const QRectF source(area.x() * kScale, area.y() * kScale, area.width() * kScale, area.height() * kScale);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(area), frame_, source);
}

void AmbientBackground::paintScene(QPainter& p) {
    const VLColors& vl = theme_.vl();
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, vl.bg);
    base.setColorAt(1, vl.bgAlt);
    p.fillRect(rect(), base);

    const qint64 ms = restedMs_ + (clock_.isValid() ? clock_.elapsed() : 0);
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
}

}  // namespace velarin::app
