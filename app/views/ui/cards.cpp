/*
 * Draws a card around a content widget, and a title row for sections. A card is inert until it has
 * an action; a left click, Space or Enter and a screen reader's press then all end in
 * accessiblePress(), the one place where the action runs. The setters store a value and ask for a
 * repaint. paintEvent() gathers the inputs of the drawing into a Look and calls paintLook() when
 * that Look differs from the last one drawn; otherwise it copies the kept picture.
 */
#include "app/views/ui/cards.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {

GlassCard::GlassCard(Theme& theme, QWidget* content, int inset, double radius, QWidget* parent)
    : QWidget(parent), theme_(theme), radius_(radius) {
    installAccessibility();
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    if (content) layout->addWidget(content);
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void GlassCard::setAction(std::function<void()> action) {
    action_ = std::move(action);
    setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(action_ ? Qt::TabFocus : Qt::NoFocus);
    update();
}

QAccessible::Role GlassCard::accessibleRole() const { return action_ ? QAccessible::Button : QAccessible::Grouping; }

QString GlassCard::accessibleLabel() const {
    // A clickable card reads as its texts, in reading order; a group needs no name of its own.
    if (!action_) return {};
    QStringList texts;
    // isVisibleTo(this) asks whether the label would show if the card did, so a card on a hidden
    // page still has its name.
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts.append(label->text());
    return texts.join(QStringLiteral(", "));
}

bool GlassCard::accessiblePress() {
    if (!action_) return false;
    const std::function<void()> run = action_;  // the action may delete this card
    run();
    // The card may be gone by now, so nothing after run() may touch a member.
    return true;
}

void GlassCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad flag is masked out so that the keypad's Enter counts; with Ctrl, Shift or Alt
    // held the key goes to the base class.
    if (action_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        accessiblePress();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlassCard::focusInEvent(QFocusEvent* event) {
    scrollIntoView(this);
    QWidget::focusInEvent(event);
}
void GlassCard::setGlow(bool glow) {
    glow_ = glow;
    update();
}
void GlassCard::setFill(std::optional<QColor> fill) {
    fill_ = fill;
    update();
}
void GlassCard::setBorder(std::optional<QColor> border) {
    border_ = border;
    update();
}

void GlassCard::paintEvent(QPaintEvent*) {
    const VLColors& vl = theme_.vl();
    QColor hover;
    if (action_ && underMouse()) {
        hover = vl.text;
        hover.setAlphaF(0.04);
    }
    // Theme colours are resolved here, not in paintLook(), so a theme change makes the Look differ
    // and the picture is redrawn.
    const Look look{size(), devicePixelRatioF(), fill_.value_or(vl.glass), border_.value_or(vl.border), hover, glow_,
                    showsFocusRing(this)};
    if (picture_.isNull() || look != pictured_) {
        pictured_ = look;
        // The pixmap is sized in device pixels: a 200 by 100 card at ratio 1.5 gets 300 by 150.
        // Setting the ratio on it lets paintLook() go on drawing in widget coordinates.
        picture_ = QPixmap(size() * look.ratio);
        picture_.setDevicePixelRatio(look.ratio);
        picture_.fill(Qt::transparent);
        QPainter p(&picture_);
        paintLook(p, look);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void GlassCard::paintLook(QPainter& p, const Look& look) const {
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit in from the edge, the 1-wide border covers 0 to 1 and is not cut off by the
    // widget.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(look.size)).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look.glow) {
        // A soft accent halo just inside the edge; layouts give cards no room outside themselves.
        for (int i = 0; i < 4; ++i) {
            QColor halo = vl::accent;
            // From i = 0 to 3 the alpha falls from 0.07 to 0.0325 and the pen from 6 to 3, while
            // each ring lies one unit further in.
            halo.setAlphaF(0.05 * (4 - i) / 4.0 + 0.02);
            p.setPen(QPen(halo, 6 - i));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(i + 1, i + 1, -i - 1, -i - 1), radius_ - i, radius_ - i);
        }
    }
    p.setPen(QPen(look.border, 1));
    p.setBrush(look.fill);
    p.drawRoundedRect(box, radius_, radius_);
    if (look.hover.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.hover);
        p.drawRoundedRect(box, radius_, radius_);
    }
    if (look.focusRing) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        paintFocusRing(p, ring);
    }
}

void GlassCard::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the card cancels the click.
    if (action_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) accessiblePress();
}

SectionHeader::SectionHeader(Theme& theme, const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new ThemedLabel(title, TextRole::text, uiFont(20, QFont::Bold), theme, this));
    if (!subtitle.isEmpty()) {
        auto* sub = new ThemedLabel(subtitle, TextRole::dim, uiFont(10), theme, this);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(this);
        // Aligned to the top, the trailing widget stays level with the title when a wrapped
        // subtitle makes the row taller.
        row->addWidget(trailing, 0, Qt::AlignTop);
    }
}

}  // namespace velarin::app
