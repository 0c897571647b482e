/*
 * Implements two buttons that ask for a change but do not make it. Mouse, keyboard and screen
 * reader presses all lead to the `clicked` signal, whose handler runs the callback given at
 * construction. As nextCheckState() is empty, the check state is still the old one at that moment;
 * it moves when setSelected() or setValue() is called. Each paintEvent() draws the whole control
 * from the check state, the theme and the layout direction.
 */
#include "app/views/ui/choices.h"

#include <QPainter>

#include "app/views/ui/controls.h"

namespace velarin::app {
namespace {

// The focus ring of pills and switches, in the accent.
void paintFocusRing(QPainter& p, const QRectF& box, double radius) {
    // The box is drawn in by 1, half the pen's width, so the stroke stays inside it.
    p.setPen(QPen(vl::accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
}

}  // namespace

// --- Segment

Segment::Segment(Theme& theme, const QString& label, std::optional<Icon> icon, std::function<void()> action,
                 QWidget* parent)
    : QAbstractButton(parent), theme_(theme), icon_(icon) {
    installAccessibility();
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The font is set on the widget because sizeHint() and paintEvent() both measure the text with
    // the widget's fontMetrics().
    setFont(uiFont(10, QFont::DemiBold));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Segment::setSelected(bool selected) { setChecked(selected); }

// Qt's own interface would toggle the check state and run nothing: the state is the page's to set.
QAccessible::State Segment::accessibleStates() const {
    QAccessible::State s;
    s.checkable = true;
    s.checked = isChecked();
    return s;
}

bool Segment::accessiblePress() {
    click();
    return true;
}

QSize Segment::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The icon takes 18 plus a gap of 6, and 18 is left at either end: a text 60 wide with an icon
    // asks for 60 + 36 + 24 = 120.
    return {textWidth + 36 + (icon_ ? 24 : 0), 38};
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = pill.height() / 2;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(vl::brandGradient(pill));
    } else {
        p.setPen(QPen(vl.border, 1));
        p.setBrush(vl.glass);
    }
    p.drawRoundedRect(pill, radius, radius);
    if (hasFocus()) paintFocusRing(p, QRectF(rect()), radius);
    const QColor ink = isChecked() ? vl::ink : vl.text;
    const QColor iconInk = isChecked() ? vl::ink : vl.textDim;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const double contentWidth = textWidth + (icon_ ? 24 : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = (width() - contentWidth) / 2;
    if (icon_) {
        // For a pill 120 wide with a 60-wide text, the content is 84 and x is 18. Left to right,
        // the icon covers 18 to 36 and the text starts at 42; right to left, the text starts at 18
        // and the icon covers 84 to 102.
        const QRectF box(rtl ? x + contentWidth - 18 : x, (height() - 18) / 2.0, 18, 18);
        paintIcon(p, box, *icon_, 18, iconInk);
        if (!rtl) x += 24;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignCenter, text());
}

// --- Toggle

Toggle::Toggle(Theme& theme, const QString& title, std::function<void(bool)> changed, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    installAccessibility();
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this, changed = std::move(changed)] {
        // The press has not changed the check state, so its opposite is the value being asked for:
        // a switch that is off calls changed(true).
        if (changed) changed(!isChecked());
    });
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Toggle::setValue(bool on) { setChecked(on); }

QAccessible::State Toggle::accessibleStates() const {
    QAccessible::State s;
    s.checkable = true;
    s.checked = isChecked();
    return s;
}

bool Toggle::accessiblePress() {
    click();
    return true;
}

void Toggle::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    setAccessibleDescription(subtitle);
    // The preferred height depends on whether there is a subtitle (36 or 50), so the layout has to
    // ask again.
    updateGeometry();
    update();
}

QSize Toggle::sizeHint() const {
    if (text().isEmpty()) return {48, 30};  // a bare switch, named for screen readers by its row
    return {320, subtitle_.isEmpty() ? 36 : 50};
}

void Toggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSizeF track(40, 22);
    const QRectF knobTrack(rtl ? 2 : width() - track.width() - 2, (height() - track.height()) / 2, track.width(), track.height());
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QBrush(vl::brandGradient(knobTrack)) : QBrush(vl.border));
    p.drawRoundedRect(knobTrack, track.height() / 2, track.height() / 2);
    // The knob sits at the end that means "on", which is the reading end.
    const bool knobAtRight = isChecked() != rtl;
    // The 16-wide knob keeps 3 clear of the track on each side: right() - 19 leaves 3 beyond it,
    // as left() + 3 does at the other end, and 22 - 16 leaves 3 above and below.
    const QRectF knob(knobAtRight ? knobTrack.right() - 19 : knobTrack.left() + 3, knobTrack.top() + 3, 16, 16);
    p.setBrush(isChecked() ? vl::ink : vl.text);
    p.drawEllipse(knob);
    if (hasFocus()) paintFocusRing(p, knobTrack.adjusted(-3, -3, 3, 3), track.height() / 2 + 3);
    if (text().isEmpty()) return;

    // At width 320 the track covers 278 to 318 and the words 0 to 264, which leaves a gap of 14.
    // Right to left, the track covers 2 to 42 and the words 56 to 320.
    const QRectF words(rtl ? knobTrack.right() + 14 : 0, 0, width() - track.width() - 16, height());
    // The side is already chosen for the layout direction; AlignAbsolute keeps Qt from mirroring
    // it a second time.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont titleFont = uiFont(10.5, QFont::Medium);
    const QFont subtitleFont = uiFont(9);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = subtitle_.isEmpty() ? 0 : QFontMetricsF(subtitleFont).height() + 2;
    // Title and subtitle are centred as one block; subtitleHeight already includes the gap of 2
    // between them.
    double y = (height() - titleHeight - subtitleHeight) / 2;
    p.setPen(vl.text);
    p.setFont(titleFont);
    p.drawText(QRectF(words.left(), y, words.width(), titleHeight), start | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, words.width()));
    if (!subtitle_.isEmpty()) {
        y += titleHeight + 2;
        p.setPen(vl.textFaint);
        p.setFont(subtitleFont);
        p.drawText(QRectF(words.left(), y, words.width(), subtitleHeight), start | Qt::AlignVCenter,
                   QFontMetricsF(subtitleFont).elidedText(subtitle_, Qt::ElideRight, words.width()));
    }
}

}  // namespace velarin::app
