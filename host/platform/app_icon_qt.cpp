#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "host/platform/app_icon.h"
#include "host/platform/safe_read.h"

namespace velarin::platform {
namespace {

constexpr int kPoints = 64;
constexpr int kPixels = 2 * kPoints;  // sharp on high-density screens, still small
constexpr std::size_t kMaxIconBytes = 16 << 20;  // the largest icon files, every size up to 1024 px, are smaller

// The icon file inside the bundle; nothing when the bundle names something that is not a plain file name.
std::optional<std::string> iconPath(const std::string& bundlePath, const std::optional<std::string>& iconFile) {
    std::string name = iconFile && !iconFile->empty() ? *iconFile : "AppIcon";
    if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    if (!QString::fromStdString(name).endsWith(".icns", Qt::CaseInsensitive)) name += ".icns";
    return bundlePath + "/Contents/Resources/" + name;
}

}  // namespace

std::string applicationIcon(const std::string& bundlePath, const std::optional<std::string>& iconFile) {
    // The bundle is the user's to write: read the bytes as a small regular file, then decode them from
    // memory, so that a FIFO or a device in the icon's place costs nothing.
    const std::optional<std::string> path = iconPath(bundlePath, iconFile);
    const std::optional<std::string> bytes = path ? readSmallFile(*path, kMaxIconBytes) : std::nullopt;
    if (!bytes) return {};
    QByteArray data = QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer source(&data);
    if (!source.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&source);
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
