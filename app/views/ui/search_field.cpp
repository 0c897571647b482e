#include "app/views/ui/search_field.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>

#include "app/views/ui/icons.h"

namespace velarin::app {
namespace {

QIcon glyph(Icon icon, const QColor& colour) {
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, QRectF(0, 0, 18, 18), icon, 16, colour);
    return QIcon(pixmap);
}

}  // namespace

SearchField::SearchField(Theme& theme, const QString& hint, QWidget* parent) : QLineEdit(parent), theme_(theme) {
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setClearButtonEnabled(true);
    setFixedHeight(34);
    setFont(uiFont(10));
    restyle();
    connect(&theme, &Theme::changed, this, [this] { restyle(); });
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::restyle() {
    const VLColors& vl = theme_.vl();
    for (QAction* old : actions()) {
        if (old->objectName() == QLatin1String("search")) {
            removeAction(old);
            delete old;
        }
    }
    QAction* magnifier = addAction(glyph(Icon::search, vl.textFaint), QLineEdit::LeadingPosition);
    magnifier->setObjectName(QStringLiteral("search"));
    // The colours come from the palette of the moment; the accent marks the keyboard's place.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 17px;"
                                 " padding: 0 10px; selection-background-color: %4; }"
                                 "QLineEdit:focus { border: 1.5px solid %5; }")
                      .arg(vl.glass.name(QColor::HexArgb), vl.text.name(QColor::HexArgb), vl.border.name(QColor::HexArgb),
                           QColor(vl::accent.red(), vl::accent.green(), vl::accent.blue(), 90).name(QColor::HexArgb),
                           vl::accent.name()));
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, vl.textFaint);
    setPalette(palette);
}

}  // namespace velarin::app
