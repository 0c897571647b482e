#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <functional>

#include "host/platform/app_icon.h"
#include "host/platform/icon_theme.h"
#include "host/platform/paths.h"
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

// The largest-enough image of an icon file (several sizes in one file): the smallest that is at least
// as large as needed, else the largest there is.
QImage bestImage(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&data);
    if (!source.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&source);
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
    return best;
}

// `draw` paints into a transparent square canvas; answers the Base64 PNG of it.
std::string encodedCanvas(const std::function<bool(QPainter&)>& draw) {
    QImage canvas(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!draw(painter)) return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) return {};
    return png.toStdString();
}

std::string encodedImage(const QImage& best) {
    if (best.isNull()) return {};
    return encodedCanvas([&best](QPainter& painter) {
        const QImage scaled = best.scaled(kPixels, kPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((kPixels - scaled.width()) / 2, (kPixels - scaled.height()) / 2, scaled);
        return true;
    });
}

}  // namespace

std::string applicationIcon(const std::string& bundlePath, const std::optional<std::string>& iconFile) {
    // The bundle is the user's to write: read the bytes as a small regular file, then decode them from
    // memory, so that a FIFO or a device in the icon's place costs nothing.
    const std::optional<std::string> path = iconPath(bundlePath, iconFile);
    const std::optional<std::string> bytes = path ? readSmallFile(*path, kMaxIconBytes) : std::nullopt;
    if (!bytes) return {};
    return encodedImage(bestImage(*bytes));
}

std::string themeIcon(const std::string& icon) {
    const std::optional<std::string> found = findIcon(icon, kPixels, userIconTheme());
    if (!found) return {};
    // Themes link one size to another: the link is resolved once, and what it names is read like any
    // file a user may have put there.
    const std::string resolved = resolvedPath(*found);
    const std::optional<std::string> bytes = readSmallFile(resolved, kMaxIconBytes);
    if (!bytes) return {};
    if (!QString::fromStdString(resolved).endsWith(".svg", Qt::CaseInsensitive)) return encodedImage(bestImage(*bytes));
    // Text in a drawing needs the font database, which Qt ends the process over without a GUI
    // application object.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    QSvgRenderer svg(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
    if (!svg.isValid()) return {};
    return encodedCanvas([&svg](QPainter& painter) {
        QSizeF size = svg.defaultSize().isEmpty() ? QSizeF(kPixels, kPixels) : QSizeF(svg.defaultSize());
        size.scale(kPixels, kPixels, Qt::KeepAspectRatio);
        svg.render(&painter, QRectF((kPixels - size.width()) / 2, (kPixels - size.height()) / 2, size.width(), size.height()));
        return true;
    });
}

}  // namespace velarin::platform
