/*
 * Implements the painted buttons, icon, gauge and bar, with the helpers that choose file icons and
 * divide a bar into shares. The buttons build on Pressable, which funnels mouse, keys and screen
 * reader presses into `clicked` and runs the action from there. The refresh() of a button with a
 * label sets its size first and then calls Pressable::refresh(), which brings cursor and enabled
 * state into line with isActive(). IconView and RingGauge keep their drawing in a pixmap and
 * redraw it when something it was drawn for has changed. SegmentBar turns its values into
 * whole-number shares before it paints.
 */
#include "app/views/ui/controls.h"

#include <QConicalGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numeric>
#include <set>

#include "app/core/theme/theme.h"
#include "app/views/ui/motion.h"
#include "protocol/file_types.h"

namespace velarin::app {

QString extCategory(const QString& ext) {
    return QString::fromLatin1(protocol::fileTypeOf(ext.toStdString()));
}

// The match is exact, so the extension must come in lower case and without its dot: "mp4" gives
// the movie icon, while "MP4" and ".mp4" fall through to the plain file. The table is built once,
// on the first call.
Icon iconForExt(const QString& ext) {
    static const std::pair<Icon, std::set<QString>> kTable[] = {
        {Icon::movie, {"mp4", "mov", "mkv", "avi", "webm", "m4v"}},
        {Icon::image, {"jpg", "jpeg", "png", "heic", "gif", "webp", "raw", "psd"}},
        {Icon::zippedFolder, {"zip", "rar", "7z", "tar", "gz", "xz"}},
        {Icon::disc, {"dmg", "iso", "img", "pkg", "msi", "exe"}},
        {Icon::document, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt"}},
        {Icon::musicNote, {"mp3", "wav", "flac", "aac", "m4a"}},
    };
    for (const auto& [icon, extensions] : kTable)
        if (extensions.contains(ext)) return icon;
    return Icon::plainFile;
}

// Gives each positive value its share in thousandths, rounded but at least 1 so that a tiny part
// stays visible. Zero and negative values are dropped, so the result can be shorter than the
// input, and the shares need not add up to 1000: {1, 9999, 0} gives {1, 1000}. Callers must divide
// by the actual sum.
std::vector<int> segmentShares(const std::vector<double>& values) {
    double total = 0;
    for (double v : values) total += v;
    // Keeps the division below defined when the values add up to nothing.
    if (total == 0) total = 1;
    std::vector<int> shares;
    for (double v : values)
        if (v > 0) shares.push_back(std::max(1, static_cast<int>(std::lround(v / total * 1000))));
    return shares;
}

namespace {

// An icon and a label side by side, centred in `pill`, the icon first in reading order.
struct IconAndLabel {
    QRectF icon, text;
};

// With a pill from 0 to 200, a text 60 wide, an icon of 18 and a gap of 8, the lead is 26 and x is
// 57. Left to right, the icon covers 57 to 75 and the text 83 to 143; right to left, the text
// covers 57 to 117 and the icon 125 to 143. Without an icon the text alone is centred, and the
// icon rectangle must not be used.
IconAndLabel centredIconAndLabel(const QRectF& pill, int textWidth, double iconSize, double gap, bool hasIcon, bool rtl) {
    const double lead = hasIcon ? iconSize + gap : 0;
    const double x = pill.center().x() - (textWidth + lead) / 2;
    const QRectF icon(rtl ? x + textWidth + gap : x, pill.top(), iconSize, pill.height());
    const QRectF text(rtl ? x : x + lead, pill.top(), textWidth, pill.height());
    return {icon, text};
}

}  // namespace

// --- IconView

IconView::IconView(Icon icon, int size, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), icon_(icon), colour_(colour) {
    setFixedSize(size + 4, size + 4);  // room for glyphs that reach their box's edge
}

void IconView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The ratio is part of the test because a window moved to a screen with another scale needs a
    // picture with other pixel dimensions.
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio || picture_.deviceIndependentSize() != QSizeF(size())) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        // This painter must end before the pixmap is drawn below, which the block's scope sees to.
        QPainter p(&picture_);
        const QRectF box(rect());
        // width() - 4 gives back the size asked for in the constructor; without a colour the glyph
        // takes the brand gradient.
        paintIcon(p, box, icon_, width() - 4, colour_ ? QBrush(*colour_) : QBrush(vl::brandGradient(box)));
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

// --- Pressable

Pressable::Pressable(Theme& theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
    installAccessibility();
    setAttribute(Qt::WA_Hover);
    // Keyboard focus by Tab only: a click does not leave a ring behind. The size policy stays the plain
    // widget's, so layouts place these controls as before.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The control starts out disabled; refresh() enables it once isActive() says so.
    setEnabled(false);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isActive()) return;
        const std::function<void()> run = action_;  // the action may delete this control
        run();
    });
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void Pressable::setAction(std::function<void()> action) {
    action_ = std::move(action);
    refresh();
}

void Pressable::setMixed(bool mixed) {
    // Setting the same value again must not make a screen reader announce a change.
    if (mixed == mixed_) return;
    mixed_ = mixed;
    // The state passed on marks which flag changed, not its new value, so checkStateMixed is set
    // to true here even when the control stops being mixed.
    QAccessible::State changed;
    changed.checkStateMixed = true;
    notifyAccessibleState(this, changed);
    update();
}

void Pressable::refresh() {
    const bool active = isActive();
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only a real switch between active and inactive is passed on, so refresh() can be called as
    // often as needed without repeated announcements.
    if (active != isEnabled()) {
        setEnabled(active);
        QAccessible::State changed;
        changed.disabled = true;
        notifyAccessibleState(this, changed);
    }
    update();
}

QAccessible::Role Pressable::accessibleRole() const { return isCheckable() ? QAccessible::CheckBox : QAccessible::Button; }

QAccessible::State Pressable::accessibleStates() const {
    QAccessible::State s;
    s.checkable = isCheckable();
    // A mixed box reports mixed alone, even if its underlying check state is on.
    s.checked = isCheckable() && isChecked() && !mixed_;
    s.checkStateMixed = mixed_;
    s.pressed = isDown();
    s.disabled = !isActive();
    return s;
}

bool Pressable::accessiblePress() {
    if (!isActive()) return false;
    click();
    // The click may have run an action that deleted this control, so no member is read after it.
    return true;
}

QPainterPath Pressable::focusShape() const {
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    return path;
}

// Lets the button paint itself first and then lays the focus ring over it, so a subclass's
// paintEvent() need not draw one and only supplies focusShape() if its outline is not the plain
// pill. The event type is tested before the control is looked at: handling a click may have
// deleted the control, and then only the event may still be read.
bool Pressable::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::Paint && showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, focusShape());
    }
    return handled;
}

void Pressable::focusInEvent(QFocusEvent* event) {
    scrollIntoView(this);
    QAbstractButton::focusInEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Enter clicks at once on the press, whereas Space is left to the base class, which clicks
    // when the key is released.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (isActive()) click();
        return;
    }
    // The test is whether `forward` holds a value, meaning the key is an arrow that moves; the
    // value itself is the direction, and false means backward. This comes before the base class,
    // which has its own focus moves for arrow keys.
    if (const std::optional<bool> forward = arrowDirection(event->key(), layoutDirection()); forward && mods == Qt::NoModifier) {
        if (!focusPeer(this, *forward)) event->ignore();  // the end of the group: the page may scroll
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// --- GradientButton

GradientButton::GradientButton(Theme& theme, QString label, QGradient gradient, QWidget* parent)
    : Pressable(theme, parent), label_(std::move(label)), gradient_(std::move(gradient)) {
    // One turn takes 900 ms and repeats until stopped. The animation is not started here:
    // refresh() starts and stops it, which is why watchMotion() is handed refresh().
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setDuration(900);
    spin_.setLoopCount(-1);
    QObject::connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchMotion(this, theme_, [this] { refresh(); });
    refresh();
}

void GradientButton::setIcon(std::optional<Icon> icon) {
    icon_ = icon;
    update();
}
void GradientButton::setLabel(QString label) {
    label_ = std::move(label);
    refresh();
}

void GradientButton::setBusy(bool busy) {
    // An unchanged value still refreshes the button but announces nothing.
    if (busy == busy_) return refresh();
    busy_ = busy;
    QAccessible::State changed;
    changed.busy = true;
    notifyAccessibleState(this, changed);
    refresh();
}

QAccessible::State GradientButton::accessibleStates() const {
    QAccessible::State s = Pressable::accessibleStates();
    s.busy = busy_;
    return s;
}

QPainterPath GradientButton::focusShape() const {
    QPainterPath path;
    // The ring's outline runs 1 outside the painted pill on every side; the bottom inset is larger
    // because paintEvent() leaves 4 below the pill and only 2 above.
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -3);
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    return path;
}
void GradientButton::setBig(bool big) {
    big_ = big;
    refresh();
}

void GradientButton::refresh() {
    setFixedHeight(big_ ? 48 : 38);
    QFontMetrics metrics(uiFont(big_ ? 11 : 10, QFont::Bold));
    // The spinner takes the icon's place, so a busy button needs the same extra width as one with
    // an icon: a label 80 wide asks for 144 instead of 120.
    setMinimumWidth(metrics.horizontalAdvance(label_) + (icon_ || busy_ ? 64 : 40));
    // The spinner turns only where it can be seen; the busy state itself stays (dimmed, inert, "busy").
    const bool spin = busy_ && motionAllowed(this, theme_);
    if (spin && spin_.state() != QAbstractAnimation::Running) spin_.start();
    if (!spin) spin_.stop();
    // Comes last, so that the repaint it requests finds the new size and spinner state.
    Pressable::refresh();
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isActive() ? 1.0 : 0.45);
    // The wider margin at the bottom leaves room for the shadow, which is shifted down.
    const QRectF pill = QRectF(rect()).adjusted(2, 2, -2, -4);
    if (isActive()) {
        // A soft shadow in the gradient's own colour that lifts (deeper, stronger) under the pointer.
        const bool lifted = underMouse();
        // The last stop gives the shadow its colour; a gradient without stops falls back to the
        // accent.
        QColor shadow = gradient_.stops().isEmpty() ? vl::accent : gradient_.stops().back().second;
        p.setPen(Qt::NoPen);
        for (int ring = 0; ring < 3; ++ring) {
            // Each wider ring is fainter: 0.16, 0.08 and about 0.053 under the pointer, or 0.09,
            // 0.045 and 0.03 at rest. They overlap, so the shadow is densest next to the pill.
            shadow.setAlphaF((lifted ? 0.16 : 0.09) / (ring + 1));
            p.setBrush(shadow);
            const QRectF blur = pill.translated(0, lifted ? 3 : 2).adjusted(-ring, -ring * 0.5, ring, ring);
            p.drawRoundedRect(blur, blur.height() / 2, blur.height() / 2);
        }
    }
    // Works on a copy, so gradient_ keeps the points it came with. A linear gradient is stretched
    // from corner to corner of the pill at its current size; other kinds are used as they are.
    QGradient fill = gradient_;
    if (fill.type() == QGradient::LinearGradient) {
        auto& linear = static_cast<QLinearGradient&>(fill);
        linear.setStart(pill.topLeft());
        linear.setFinalStop(pill.bottomRight());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    QFont font = uiFont(big_ ? 11 : 10, QFont::Bold);
    p.setFont(font);
    const int textWidth = p.fontMetrics().horizontalAdvance(label_);
    const double iconSize = big_ ? 20 : 18;
    const auto [iconBox, textBox] = centredIconAndLabel(pill, textWidth, iconSize, 8, busy_ || icon_.has_value(),
                                                        layoutDirection() == Qt::RightToLeft);
    if (busy_) {
        const QRectF ring(iconBox.center().x() - 7, iconBox.center().y() - 7, 14, 14);
        p.setPen(QPen(vl::ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, counter-clockwise. The negated start makes
        // the spinner turn clockwise, and a span of 270 degrees leaves a quarter of the ring open.
        p.drawArc(ring, static_cast<int>(-spin_.currentValue().toDouble() * 16), 270 * 16);
    } else if (icon_) {
        paintIcon(p, iconBox, *icon_, iconSize, vl::ink);
    }
    p.setPen(vl::ink);
    p.drawText(textBox, Qt::AlignCenter, label_);
}

// --- GhostButton

GhostButton::GhostButton(Theme& theme, QString label, QWidget* parent) : Pressable(theme, parent), label_(std::move(label)) {
    refresh();
}
void GhostButton::setIcon(std::optional<Icon> icon) {
    icon_ = icon;
    refresh();
}
void GhostButton::setDanger(bool danger) {
    danger_ = danger;
    update();
}
void GhostButton::setSmall(bool small) {
    small_ = small;
    refresh();
}

void GhostButton::refresh() {
    setFixedHeight(small_ ? 30 : 38);
    QFontMetrics metrics(uiFont(small_ ? 9 : 10, QFont::Medium));
    // An icon of 17 and its gap of 6 use 23 of the 56, which leaves 33 as padding, close to the 32
    // of a button without an icon.
    setMinimumWidth(metrics.horizontalAdvance(label_) + (icon_ ? 56 : 32));
    Pressable::refresh();
}

void GhostButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isActive() ? 1.0 : 0.45);
    // One colour serves border, label, icon and hover tint, so the danger look needs no other
    // change.
    const QColor content = danger_ ? vl::danger : theme_.vl().text;
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor hover = content;
    hover.setAlphaF(0.08);
    p.setPen(QPen(content, 1));
    p.setBrush(isActive() && underMouse() ? QBrush(hover) : Qt::NoBrush);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(uiFont(small_ ? 9 : 10, QFont::Medium));
    const int textWidth = p.fontMetrics().horizontalAdvance(label_);
    const double iconSize = small_ ? 15 : 17;
    const auto [iconBox, textBox] =
        centredIconAndLabel(pill, textWidth, iconSize, 6, icon_.has_value(), layoutDirection() == Qt::RightToLeft);
    if (icon_) paintIcon(p, iconBox, *icon_, iconSize, content);
    p.setPen(content);
    p.drawText(textBox, Qt::AlignCenter, label_);
}

// --- IconGhostButton

IconGhostButton::IconGhostButton(Theme& theme, Icon icon, int size, QWidget* parent)
    : Pressable(theme, parent), icon_(icon) {
    setFixedSize(size, size);
}

QPainterPath IconGhostButton::focusShape() const {
    QPainterPath path;
    path.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    return path;
}
void IconGhostButton::setColour(std::optional<QColor> colour) {
    colour_ = colour;
    update();
}

void IconGhostButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colour_.value_or(theme_.vl().textDim);
    if (underMouse() && isActive()) {
        QColor hover = colour;
        hover.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawEllipse(QRectF(rect()));
    }
    // The icon is half as wide as the button: 18 in a button of 36.
    paintIcon(p, QRectF(rect()), icon_, width() / 2.0, colour);
}

// --- Chip2

Chip2::Chip2(Theme& theme, QString label, QWidget* parent) : Chip2(theme, std::move(label), Kind::choice, parent) {}

Chip2::Chip2(Theme& theme, QString label, Kind kind, QWidget* parent) : Pressable(theme, parent), label_(std::move(label)) {
    // Being checkable decides how the chip reports itself: a choice has the check box role and a
    // checked state, any other kind is a button with a selected state. It must be set before
    // setSelected(), because setChecked() does nothing on a button that is not checkable.
    setCheckable(kind == Kind::choice);
    refresh();
}
void Chip2::setColour(QColor colour) {
    colour_ = colour;
    update();
}
void Chip2::setSelected(bool selected) {
    const bool changed = selected != selected_;
    selected_ = selected;
    setChecked(selected);  // a choice: its check state, which tells a screen reader itself
    // A chip that is not checkable has no check state to report the change, so it is announced
    // here, and only when the value really differs.
    if (changed && !isCheckable()) {
        QAccessible::State state;
        state.selected = true;
        notifyAccessibleState(this, state);
    }
    update();
}

QAccessible::State Chip2::accessibleStates() const {
    QAccessible::State s = Pressable::accessibleStates();
    s.selectable = !isCheckable();
    s.selected = !isCheckable() && selected_;
    return s;
}
void Chip2::setIcon(std::optional<Icon> icon) {
    icon_ = icon;
    refresh();
}

void Chip2::refresh() {
    setFixedHeight(32);
    QFontMetrics metrics(uiFont(9.5, QFont::Medium));
    // The width is fixed to the label, so a layout cannot stretch a chip; whatever changes the
    // label or the icon has to go through refresh().
    setFixedWidth(metrics.horizontalAdvance(label_) + (icon_ ? 50 : 28));
    Pressable::refresh();
}

void Chip2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = colour_;
    tint.setAlphaF(0.14);
    p.setPen(QPen(selected_ ? colour_ : vl.border, 1));
    p.setBrush(selected_ ? tint : vl.glass);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor content = selected_ ? colour_ : vl.textDim;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF textBox = box.adjusted(14, 0, -14, 0);
    if (icon_) {
        // The icon's slot of 22 starts 10 in from the leading edge either way: left + 10 to left +
        // 32, or right - 32 to right - 10. The text's inset of 34 on that side leaves 2 between
        // them.
        const QRectF iconBox(rtl ? box.right() - 32 : box.left() + 10, box.top(), 22, box.height());
        paintIcon(p, iconBox, *icon_, 16, content);
        textBox = rtl ? box.adjusted(14, 0, -34, 0) : box.adjusted(34, 0, -14, 0);
    }
    p.setFont(uiFont(9.5, QFont::Medium));
    p.setPen(content);
    p.drawText(textBox, Qt::AlignCenter, label_);
}

// --- RingGauge

RingGauge::RingGauge(Theme& theme, double diameter, double stroke, QGradientStops colours, QWidget* parent)
    : QWidget(parent), theme_(theme), stroke_(stroke), colours_(std::move(colours)) {
    installAccessibility();
    setFixedSize(static_cast<int>(diameter), static_cast<int>(diameter));
    animation_.setDuration(kAnimationMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // shown_ is the value on screen at this moment, while target_ is where the sweep is
        // heading.
        shown_ = v.toDouble();
        update();
    });
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void RingGauge::setValue(double value) {
    // Values outside 0 to 1 are pulled to the nearer end, so the arc never passes a full turn.
    const double next = std::clamp(value, 0.0, 1.0);
    if (valued_ && next == target_) return;  // a refresh with the same figure must not replay the sweep
    valued_ = true;
    target_ = next;
    // A new value during a sweep carries on from where the arc stands: at 0.5 on the way to 0.8,
    // setValue(0.2) sweeps from 0.5 to 0.2 without a jump.
    const double from = animation_.state() == QAbstractAnimation::Running ? animation_.currentValue().toDouble() : shown_;
    animation_.stop();
    // Without motion the arc goes straight to its value, and the animation, stopped above, cannot
    // overwrite it.
    if (stillFrames() || theme_.reducedMotion()) {
        shown_ = target_;
        update();
        return;
    }
    animation_.setStartValue(from);
    animation_.setEndValue(target_);
    animation_.start();
}

QGradientStops RingGauge::sweepStops(const QGradientStops& colours) {
    // The colours share the ring evenly, wherever their own stops were, and the first comes back at the
    // end; a stop left at 1 would share its place with the repeat, and Qt keeps only one of the two.
    QGradientStops stops;
    const auto n = colours.size();
    // Three colours land at 0, 1/3 and 2/3, and the first returns at 1, so the ring closes without
    // a seam. No colours give no stops.
    for (qsizetype i = 0; i < n; ++i) stops.append({static_cast<double>(i) / static_cast<double>(n), colours[i].second});
    if (n > 0) stops.append({1.0, colours.front().second});
    return stops;
}

void RingGauge::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QColor track = theme_.vl().border;
    // The picture is redrawn for a new size, pixel ratio, shown value or track colour; anything
    // else that came to affect paintRing() would have to be compared here too.
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio || picture_.deviceIndependentSize() != QSizeF(size()) ||
        picturedShown_ != shown_ || picturedTrack_ != track) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        picturedShown_ = shown_;
        picturedTrack_ = track;
        QPainter p(&picture_);
        paintRing(p);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void RingGauge::paintRing(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    // Half the stroke is taken off each side so that the line stays inside the widget: with a
    // diameter of 100 and a stroke of 10, the ring's path runs from 5 to 95.
    const QRectF ring = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
    p.setPen(QPen(theme_.vl().border, stroke_, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ring);
    // At zero the round cap would still leave a dot at the top, and the glow below takes the last
    // colour, so there has to be one.
    if (shown_ <= 0 || colours_.isEmpty()) return;

    // Qt's conical gradient runs counter-clockwise from its angle; reversed stops make it run clockwise
    // from the top, as the arc does.
    QConicalGradient sweep(ring.center(), 90);
    for (const auto& [at, colour] : sweepStops(colours_)) sweep.setColorAt(1.0 - at, colour);
    p.setPen(QPen(QBrush(sweep), stroke_, Qt::SolidLine, Qt::RoundCap));
    // Starts at the top, 90 degrees, and runs clockwise because the span is negative: 0.25 gives
    // -1440 sixteenths, a quarter turn that ends at the right.
    p.drawArc(ring, 90 * 16, static_cast<int>(-shown_ * 360 * 16));

    // A soft glow at the arc's end.
    const double angle = (-90 + shown_ * 360) * M_PI / 180;
    // With y growing downwards, a larger angle moves clockwise, so this point follows the arc's
    // end: at 0.25 the angle is 0 and the point lies at the ring's right.
    const QPointF end(ring.center().x() + ring.width() / 2 * std::cos(angle), ring.center().y() + ring.height() / 2 * std::sin(angle));
    QColor glow = colours_.back().second;
    glow.setAlphaF(0.35);
    QRadialGradient halo(end, 0.9 * stroke_ + 8);
    halo.setColorAt(0, glow);
    // Fades to the same colour with no alpha, so the halo thins out without changing hue.
    glow.setAlphaF(0);
    halo.setColorAt(1, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(end, 0.9 * stroke_ + 8, 0.9 * stroke_ + 8);
}

// --- SegmentBar

SegmentBar::SegmentBar(Theme& theme, int height, QWidget* parent) : QWidget(parent), theme_(theme) {
    setFixedHeight(height);
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void SegmentBar::setSegments(std::vector<Segment> segments) {
    segments_ = std::move(segments);
    update();
}

void SegmentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), segments_, theme_.vl().border, layoutDirection() == Qt::RightToLeft);
}

// Draws from its arguments alone, so the bar can be painted at any place of a larger drawing. The
// parts fill the box edge to edge from the reading start, clipped to rounded ends; save() and
// restore() give the caller back its clip and render hints.
void SegmentBar::paint(QPainter& p, const QRectF& box, const std::vector<Segment>& segments, const QColor& track, bool rtl) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const double radius = std::min(8.0, box.height() / 2);
    clip.addRoundedRect(box, radius, radius);
    // Intersecting keeps a clip the caller has already set in force.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(box, track);

    std::vector<double> values;
    std::vector<QColor> colours;
    for (const Segment& s : segments) {
        values.push_back(s.value);
        // The test must match the one in segmentShares(): both skip values that are not positive,
        // which keeps colours[i] paired with shares[i].
        if (s.value > 0) colours.push_back(s.colour);
    }
    const std::vector<int> shares = segmentShares(values);
    const int parts = std::accumulate(shares.begin(), shares.end(), 0);
    double at = 0;
    // With no positive value `parts` is 0, so nothing is divided and the bare track remains.
    for (std::size_t i = 0; parts > 0 && i < shares.size(); ++i) {
        // Dividing by the sum of the shares, not by 1000, makes the parts fill the box exactly:
        // shares {1, 1000} in a box 1001 wide become 1 and 1000.
        const double w = box.width() * shares[i] / static_cast<double>(parts);
        p.fillRect(QRectF(rtl ? box.right() - at - w : box.left() + at, box.top(), w, box.height()), colours[i]);
        at += w;
    }
    p.restore();
}

}  // namespace velarin::app
