/*
 * Chooses between the dark and the light palette and moves the painted one towards the choice.
 * Changes in the settings and in the desktop's preference both lead to apply, which sets the
 * target and either jumps or starts the animation. Each animation step then mixes from_ and to_
 * into current_ and emits changed, so that views repaint.
 */
#include "app/core/theme/theme.h"

#include <iterator>

#include <QGuiApplication>
#include <QPalette>

namespace velarin::app {
namespace {

QColor rgba(int rgb, int alpha = 255) {
    QColor c = QColor::fromRgb(static_cast<QRgb>(rgb));
    c.setAlpha(alpha);
    return c;
}

// Alpha is mixed like the colours. Between the two glass colours, both white with alpha 15 and
// 179, only the opacity moves: halfway it is about 97.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

}  // namespace

// The values follow the field order of VLColors. All fields are QColor, so two swapped entries
// would still compile.
VLColors VLColors::dark() {
    return {rgba(0x070D17), rgba(0x0B1424), rgba(0xFFFFFF, 15),  rgba(0x111B2C), rgba(0xFFFFFF, 20),
            rgba(0xF2F6FA), rgba(0x9AA8BD), rgba(0x5C6B82),      rgba(0x080F1B)};
}

VLColors VLColors::light() {
    return {rgba(0xF3F6FA), rgba(0xE9EFF6), rgba(0xFFFFFF, 179), rgba(0xFFFFFF), rgba(0x000000, 20),
            rgba(0x0B1424), rgba(0x55657D), rgba(0x8B99AE),      rgba(0xFFFFFF)};
}

VLColors VLColors::lerp(const VLColors& a, const VLColors& b, double t) {
    return {mix(a.bg, b.bg, t),         mix(a.bgAlt, b.bgAlt, t),   mix(a.glass, b.glass, t),
            mix(a.surface, b.surface, t), mix(a.border, b.border, t), mix(a.text, b.text, t),
            mix(a.textDim, b.textDim, t), mix(a.textFaint, b.textFaint, t), mix(a.sidebar, b.sidebar, t)};
}

QColor vl::categoryColour(int index) {
    static const QColor kPalette[] = {
        QColor(0x19D3A2), QColor(0x0EA5E9), QColor(0x8B7CF6), QColor(0xFFB454), QColor(0xFF5C7A),
        QColor(0x34D399), QColor(0x60A5FA), QColor(0xF472B6), QColor(0xFBBF24), QColor(0xA78BFA),
        QColor(0x2DD4BF), QColor(0xFB923C), QColor(0x93C5FD), QColor(0xC084FC),
    };
    constexpr int n = static_cast<int>(std::size(kPalette));
    // The second modulo brings negative indexes into range: -1 gives -1 + 14 = 13, the last
    // colour, while 14 gives 0.
    return kPalette[((index % n) + n) % n];
}

QLinearGradient vl::brandGradient(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, mint);
    g.setColorAt(0.5, accent);
    g.setColorAt(1, sky);
    return g;
}

QLinearGradient vl::destructiveGradient(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, dangerSoft);
    g.setColorAt(1, danger);
    return g;
}

Theme::Theme(SettingsNotifier& settings, QObject* parent) : QObject(parent), settings_(settings) {
    (void)systemPrefersDark();
    animation_.setDuration(kTransitionMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // Connected before the first apply; the animation runs only from 0 to 1, and the colours come
    // from from_ and to_ as they are at each step.
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        current_ = VLColors::lerp(from_, to_, t.toDouble());
        Q_EMIT changed();
    });
    apply(settings_.state().themeMode, /*animate=*/false);
    reducedMotion_ = settings_.state().reducedMotion;
    QObject::connect(&settings_, &Store::changed, this, [this] {
        // Updated before apply, so a change that asks for less motion and another mode at once
        // already jumps.
        if (settings_.state().reducedMotion != reducedMotion_) {
            reducedMotion_ = settings_.state().reducedMotion;
            Q_EMIT motionChanged();
        }
        apply(settings_.state().themeMode, /*animate=*/!reducedMotion_);
    });
}

bool Theme::systemPrefersDark() const {
    if (desktopDark_) return *desktopDark_;
    // Without a stated preference the desktop's window colour tells it. Read once, before the UI puts
    // its own palette on the application.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark. The
    // static keeps the first answer for the whole process, which is why the constructor calls this
    // early and ignores the result.
    return dark;
}

void Theme::setDesktopPreference(std::optional<bool> dark) {
    if (dark == desktopDark_) return;
    desktopDark_ = dark;
    // Under a fixed light or dark mode the target stays the same, and apply returns without a
    // signal.
    apply(settings_.state().themeMode, /*animate=*/!reducedMotion_);
}

void Theme::apply(ThemeMode mode, bool animate) {
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemPrefersDark());
    const VLColors target = dark ? VLColors::dark() : VLColors::light();
    // Compared with the target, not with current_, which is a mixture during a transition: an
    // unrelated settings change neither restarts nor disturbs a running one.
    if (dark == dark_ && target == to_) return;
    dark_ = dark;
    // Starts from what is on screen. A switch back after 100 ms sets out from the half-mixed
    // palette, without a jump.
    from_ = current_;
    to_ = target;
    // start() does nothing on a running animation, and without the stop a jump would be
    // overwritten by its next step.
    animation_.stop();
    if (!animate) {
        current_ = to_;
        Q_EMIT changed();
        return;
    }
    animation_.start();
}

}  // namespace velarin::app
