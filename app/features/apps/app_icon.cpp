/*
 * Draws an application's picture in a rounded square, or its initial on a gradient when there is
 * no picture; the widget and the list's row painter share one static paint routine, fed with
 * images decoded beforehand.
 */
#include "app/features/apps/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "app/core/theme/theme.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

QString appInitial(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    // Gives the end of the first cluster: an "e" followed by a combining accent yields 2, so both
    // stay together. When no boundary is found the result is -1 and one code unit is taken.
    const qsizetype end = clusters.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

AppIcon::AppIcon(QImage image, QString name, int edge, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), name_(std::move(name)) {
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage AppIcon::decode(const AppInfo& app) {
    if (!app.icon || app.icon->empty()) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(app.icon->data()), static_cast<int>(app.icon->size()), "PNG");
}

void AppIcon::paint(QPainter& p, const QRectF& square, const QImage& image, const QString& name) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double edge = square.width();
    QPainterPath clip;
    clip.addRoundedRect(square, 0.22 * edge, 0.22 * edge);
    if (!image.isNull()) {
        p.setClipPath(clip);
        p.drawImage(square, image);
    } else {
        p.fillPath(clip, vl::brandGradient(square));
        QFont font = uiFont(9, QFont::ExtraBold);
        // A 36-pixel square gives 16 (16.2 cut down); the floor of 1 is there because Qt rejects a
        // pixel size of zero.
        font.setPixelSize(std::max(1, static_cast<int>(0.45 * edge)));
        p.setFont(font);
        p.setPen(vl::ink);
        p.drawText(square, Qt::AlignCenter, appInitial(name));
    }
    p.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), image_, name_);
}

}  // namespace velarin::app
