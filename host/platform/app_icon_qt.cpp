#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "host/platform/app_icon.h"

namespace velarin::platform {
namespace {

constexpr int kPoints = 64;
constexpr int kPixels = 2 * kPoints;  // sharp on high-density screens, still small

QString iconPath(const std::string& bundlePath, const std::optional<std::string>& iconFile) {
    const QString resources = QString::fromStdString(bundlePath) + "/Contents/Resources/";
    QString name = iconFile && !iconFile->empty() ? QString::fromStdString(*iconFile) : QStringLiteral("AppIcon");
    if (!name.endsWith(".icns", Qt::CaseInsensitive)) name += ".icns";
    return resources + name;
}

}  // namespace

std::string applicationIcon(const std::string& bundlePath, const std::optional<std::string>& iconFile) {
    const QString path = iconPath(bundlePath, iconFile);
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    // An icon file holds several sizes: take the smallest that is at least as large as needed.
    QImage best;
    for (int i = 0, n = std::max(reader.imageCount(), 1); i < n; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) continue;
        bool bigEnough = image.width() >= kPixels;
        if (best.isNull() || (bigEnough && (best.width() < kPixels || image.width() < best.width())) ||
            (!bigEnough && best.width() < kPixels && image.width() > best.width()))
            best = image;
    }
    if (best.isNull()) return {};

    QImage canvas(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QImage scaled = best.scaled(kPixels, kPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((kPixels - scaled.width()) / 2, (kPixels - scaled.height()) / 2, scaled);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) return {};
    return png.toBase64().toStdString();
}

}  // namespace velarin::platform
