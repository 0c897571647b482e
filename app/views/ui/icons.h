#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QBrush;

namespace velarin::app {

// Every meaning the UI draws an icon for, one table away from its glyph.
enum class Icon {
    dashboard, autoDelete, storageCard, copyAll, apps, bolt, pieChart, tune, info, close, download, notes, update,
    folder, movie, image, zippedFolder, disc, document, musicNote, plainFile, openInNew,
    check, checkCircle, errorOutline, warning, deleteForever, cleaning, stop, lock, sparkle, privacy, unfoldMore,
    // The screens' own: scan states, junk categories, dashboard cards.
    radar, verified, refresh, expandMore, arrowForward, arrowBack, newBadge, history, storage, memory, laptop,
    cached, receiptLong, settingsSuggest, hourglass, deleteSweep, code, globe, bugReport, window, attachEmail, phone,
    translate, home, chevronRight, darkMode, lightMode, brightnessAuto, restart, atSign, copy, search, shield,
    last_ = shield,
};

// The glyph (a ligature of the rounded symbol font) that shows `icon`.
QString glyphName(Icon icon);

// Registers the bundled fonts (Vazirmatn, the rounded symbols); safe to call more than once.
void loadFonts();
// The rounded symbol font at `pixelSize`; a glyph name typed in it draws the icon (a ligature).
QFont symbolFont(int pixelSize);
// The UI's text font: Vazirmatn, then the usual system fonts.
QFont uiFont(double pointSize, int weight = QFont::Normal);

// Draws `icon` centred in `rect`, `size` pixels tall, filled with `brush` (a colour or a gradient).
void paintIcon(QPainter& painter, const QRectF& rect, Icon icon, double size, const QBrush& brush);

}  // namespace velarin::app
