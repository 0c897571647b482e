#include "app/views/ui/search_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include "app/views/ui/icons.h"

namespace velarin::app {
namespace {

constexpr int kIconSize = 16;
constexpr int kIconInset = 10;

}  // namespace

SearchField::SearchField(Theme& theme, const QString& hint, const QString& clearLabel, QWidget* parent)
    : QLineEdit(parent), theme_(theme) {
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setClearButtonEnabled(true);
    // The clear button is Qt's own tool button: it gets a name a screen reader can say.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        button->setAccessibleName(clearLabel);
        button->setToolTip(clearLabel);
    }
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

void SearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) restyle();
}

void SearchField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // The magnifier is drawn, not an action: an action would be a nameless button to a screen reader.
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? width() - kIconInset - kIconSize : kIconInset;
    paintIcon(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), Icon::search, kIconSize, theme_.vl().textFaint);
}

void SearchField::restyle() {
    const VLColors& vl = theme_.vl();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The room for the magnifier goes in the text margins, whose sides are absolute. A style sheet's
    // padding is mirrored by Qt in right to left, which put the text under the magnifier there.
    const int start = kIconInset + kIconSize + 6 - 8;
    setTextMargins(rtl ? 0 : start, 0, rtl ? start : 0, 0);
    // The colours come from the palette of the moment; the accent marks the keyboard's place.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 17px;"
                                 " padding: 0 8px; selection-background-color: %4; }"
                                 "QLineEdit:focus { border: 1.5px solid %5; }")
                      .arg(vl.glass.name(QColor::HexArgb), vl.text.name(QColor::HexArgb), vl.border.name(QColor::HexArgb),
                           QColor(vl::accent.red(), vl::accent.green(), vl::accent.blue(), 90).name(QColor::HexArgb),
                           vl::accent.name()));
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, vl.textFaint);
    setPalette(palette);
}

}  // namespace velarin::app
