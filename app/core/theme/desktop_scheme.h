#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace velarin::app {

// The desktop's light or dark preference, as the XDG desktop portal publishes it
// (org.freedesktop.appearance color-scheme), read at start and followed while the app runs. Where Qt
// itself reports the colour scheme (6.5 and later) its changes count too. Without a session bus or a
// portal the preference stays unknown.
class DesktopScheme : public QObject {
    Q_OBJECT

public:
    explicit DesktopScheme(QObject* parent = nullptr);

    // True for dark, false for light; none while unknown or when the desktop has no preference.
    std::optional<bool> prefersDark() const { return dark_; }

    // The portal's color-scheme value (1 dark, 2 light, 0 no preference), however deeply it arrives
    // wrapped in D-Bus variants; none for anything else.
    static std::optional<bool> fromPortalValue(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    // The portal's Settings.SettingChanged signal.
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void set(std::optional<bool> dark);
    std::optional<bool> dark_;
};

}  // namespace velarin::app
