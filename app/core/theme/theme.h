#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QVariantAnimation>

#include <optional>

#include "app/core/settings/settings_notifier.h"

namespace velarin::app {

// The palette of one brightness; every view paints from the current one.
struct VLColors {
    QColor bg, bgAlt, glass, surface, border, text, textDim, textFaint, sidebar;

    static VLColors dark();
    static VLColors light();
    // The palette `t` of the way from `a` to `b` (0 … 1), field by field.
    static VLColors lerp(const VLColors& a, const VLColors& b, double t);
    bool operator==(const VLColors&) const = default;
};

// Colours that do not change with the theme.
namespace vl {
inline const QColor accent{0x19, 0xD3, 0xA2};
inline const QColor mint{0x5E, 0xF2, 0xC6};
inline const QColor sky{0x0E, 0xA5, 0xE9};
inline const QColor danger{0xFF, 0x5C, 0x7A};
inline const QColor dangerSoft{0xFF, 0x7A, 0x93};
inline const QColor amber{0xFF, 0xB4, 0x54};
inline const QColor violet{0x8B, 0x7C, 0xF6};
inline const QColor ink{0x06, 0x10, 0x1B};

// The 14 colours that tell categories apart (junk categories, treemap tiles), used by index modulo 14.
QColor categoryColour(int index);
// The colour of a summary that stands for many small items.
inline const QColor slate{0x3A, 0x45, 0x56};

// mint → accent → sky, top-left to bottom-right over `rect`.
QLinearGradient brandGradient(const QRectF& rect);
// dangerSoft → danger, the same way.
QLinearGradient destructiveGradient(const QRectF& rect);
}  // namespace vl

// The current theme: follows the settings' theme mode ("system" follows the desktop's preference),
// and moves between palettes in 200 ms when it changes.
class Theme : public QObject {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 200;

    explicit Theme(SettingsNotifier& settings, QObject* parent = nullptr);

    const VLColors& vl() const { return current_; }
    bool isDark() const { return dark_; }
    // The user asked for less motion: decorative animations hold still, transitions jump.
    bool reducedMotion() const { return reducedMotion_; }

    // Applies `mode` (animated unless `animate` is false).
    void apply(ThemeMode mode, bool animate = true);
    // Whether "system" means dark now: the desktop's stated preference when there is one, else the
    // desktop palette the app started with.
    bool systemPrefersDark() const;
    // The desktop's light or dark preference changed (none: it has none); "system" follows it at once.
    void setDesktopPreference(std::optional<bool> dark);

Q_SIGNALS:
    void changed();
    void motionChanged();

private:
    SettingsNotifier& settings_;
    VLColors current_ = VLColors::dark();
    VLColors from_ = current_;
    VLColors to_ = current_;
    bool dark_ = true;
    bool reducedMotion_ = false;
    std::optional<bool> desktopDark_;
    QVariantAnimation animation_;
};

}  // namespace velarin::app
