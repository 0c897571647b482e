/*
 * Turns a meaning the UI wants to show into a filled glyph. paintIcon gets a name from glyphName,
 * shapes it in symbolFont, where the ligature becomes one shape, and keeps the outline for later
 * paints. symbolFont, uiFont and paintIcon call loadFonts first, so the fonts are registered on
 * first use, and the Qt application object must exist by then. The cache of outlines has no lock,
 * so painting belongs on one thread.
 */
#include "app/views/ui/icons.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace velarin::app {
namespace {

// This name stands until loadFonts replaces it with the family that the bundled file reports.
QString& symbolsFamilySlot() {
    static QString family = QStringLiteral("Material Symbols Rounded");
    return family;
}

}  // namespace

// The case says what is meant and the string which glyph shows it, so the two can differ: disc
// gives album, update gives new_releases. With no default case, a compiler that checks enum
// switches can point out a new icon that has no name yet.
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
    case Icon::check: return "check";
    case Icon::checkCircle: return "check_circle";
    case Icon::errorOutline: return "error";
    case Icon::warning: return "warning";
    case Icon::deleteForever: return "delete";
    case Icon::cleaning: return "cleaning_services";
    case Icon::stop: return "stop_circle";
    case Icon::lock: return "lock";
    case Icon::sparkle: return "auto_awesome";
    case Icon::privacy: return "privacy_tip";
    case Icon::unfoldMore: return "unfold_more";
    case Icon::radar: return "radar";
    case Icon::verified: return "verified";
    case Icon::refresh: return "refresh";
    case Icon::expandMore: return "expand_more";
    case Icon::arrowForward: return "arrow_forward";
    case Icon::arrowBack: return "arrow_back";
    case Icon::newBadge: return "fiber_new";
    case Icon::history: return "history";
    case Icon::storage: return "hard_drive";
    case Icon::memory: return "memory";
    case Icon::laptop: return "laptop_mac";
    case Icon::cached: return "cached";
    case Icon::receiptLong: return "receipt_long";
    case Icon::settingsSuggest: return "settings_suggest";
    case Icon::hourglass: return "hourglass_bottom";
    case Icon::deleteSweep: return "delete_sweep";
    case Icon::code: return "code";
    case Icon::globe: return "public";
    case Icon::bugReport: return "bug_report";
    case Icon::window: return "window";
    case Icon::attachEmail: return "attach_email";
    case Icon::phone: return "phone_iphone";
    case Icon::translate: return "translate";
    case Icon::home: return "home";
    case Icon::chevronRight: return "chevron_right";
    case Icon::darkMode: return "dark_mode";
    case Icon::lightMode: return "light_mode";
    case Icon::brightnessAuto: return "brightness_auto";
    case Icon::restart: return "restart_alt";
    case Icon::atSign: return "alternate_email";
    case Icon::copy: return "content_copy";
    case Icon::search: return "search";
    case Icon::shield: return "shield";
    }
    // Reached only by a value outside the enum; the null string makes an empty path, so nothing is
    // drawn.
    return {};
}

void loadFonts() {
    // The initialiser of a local static runs once, so later calls cost no more than a check.
    static const bool loaded = [] {
        for (const char* file : {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Medium.ttf", ":/fonts/Vazirmatn-Bold.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const int id = QFontDatabase::addApplicationFont(":/fonts/material-symbols-rounded.ttf");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A font that fails to load has id -1 and no families, so the default name stays.
        if (!families.isEmpty()) symbolsFamilySlot() = families.front();
        return true;
    }();
    (void)loaded;
}

QFont symbolFont(int pixelSize) {
    loadFonts();
    QFont font(symbolsFamilySlot());
    font.setPixelSize(pixelSize);
    return font;
}

QFont uiFont(double pointSize, int weight) {
    loadFonts();
    QFont font;
    // Qt goes down this list in order, so a system font steps in where Vazirmatn is absent.
    font.setFamilies({"Vazirmatn", "SF Pro Text", "Segoe UI", "Tahoma", "Arial"});
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, double size, const QBrush& brush) {
    loadFonts();
    // The glyph is drawn as a path, so a gradient brush tints it as well as a colour does. Shaping the
    // ligature is the costly part and long lists draw the same few icons again and again: keep the paths.
    static QHash<std::pair<int, int>, QPainterPath> cache;
    // The size is keyed in quarter pixels, as an integer: 18 becomes 72 and 18.5 becomes 74.
    const std::pair<int, int> key{static_cast<int>(icon), static_cast<int>(size * 4)};
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPainterPath glyph;
        glyph.addText(0, 0, symbolFont(static_cast<int>(size)), glyphName(icon));
        // Centred on the origin, the outline holds no position, so one entry serves any rect. It
        // is the drawn shape that is centred, not the font's line box.
        glyph.translate(-glyph.boundingRect().center());
        it = cache.insert(key, glyph);
    }
    // translated returns a moved copy; the cached outline stays at the origin.
    const QPainterPath path = it->translated(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, brush);
    painter.restore();
}

}  // namespace velarin::app
