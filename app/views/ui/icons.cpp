#include "app/views/ui/icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace velarin::app {
namespace {

QString& symbolsFamilySlot() {
    static QString family = QStringLiteral("Material Symbols Rounded");
    return family;
}

}  // namespace

QString glyphName(Icon icon) {
    switch (icon) {
    case Icon::dashboard: return "dashboard";
    case Icon::autoDelete: return "auto_delete";
    case Icon::storageCard: return "sd_storage";
    case Icon::copyAll: return "copy_all";
    case Icon::apps: return "apps";
    case Icon::bolt: return "bolt";
    case Icon::pieChart: return "pie_chart";
    case Icon::tune: return "tune";
    case Icon::info: return "info";
    case Icon::close: return "close";
    case Icon::download: return "download";
    case Icon::notes: return "notes";
    case Icon::update: return "new_releases";
    case Icon::folder: return "folder";
    case Icon::movie: return "movie";
    case Icon::image: return "image";
    case Icon::zippedFolder: return "folder_zip";
    case Icon::disc: return "album";
    case Icon::document: return "description";
    case Icon::musicNote: return "music_note";
    case Icon::plainFile: return "draft";
    case Icon::openInNew: return "open_in_new";
    }
    return {};
}

void loadFonts() {
    static const bool loaded = [] {
        for (const char* file : {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Medium.ttf", ":/fonts/Vazirmatn-Bold.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const int id = QFontDatabase::addApplicationFont(":/fonts/material-symbols-rounded.woff2");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) symbolsFamilySlot() = families.front();
        return true;
    }();
    (void)loaded;
}

QFont uiFont(double pointSize, int weight) {
    loadFonts();
    QFont font;
    font.setFamilies({"Vazirmatn", "SF Pro Text", "Segoe UI", "Tahoma", "Arial"});
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, double size, const QBrush& brush) {
    loadFonts();
    QFont font(symbolsFamilySlot());
    font.setPixelSize(static_cast<int>(size));
    // The glyph is drawn as a path, so a gradient brush tints it as well as a colour does.
    QPainterPath path;
    path.addText(0, 0, font, glyphName(icon));
    const QRectF box = path.boundingRect();
    path.translate(rect.center() - box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, brush);
    painter.restore();
}

}  // namespace velarin::app
