#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace velarin::app {

// The four services the host registers for the UI, each a small interface so that tests can supply
// their own.

struct ScreenInfo {
    QRect geometry;       // in device-independent pixels
    QRect availableGeometry;
    qreal devicePixelRatio = 1.0;
};

class ScreenMetrics {
public:
    virtual ~ScreenMetrics() = default;
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen under the mouse pointer; nothing when no screen is known.
    virtual std::optional<ScreenInfo> screenAtPointer() const = 0;
};

// Key-value preferences that survive restarts.
class Preferences {
public:
    virtual ~Preferences() = default;
    // An invalid QVariant when the key is not set.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop accepted the request.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The one main window the UI lives in.
class WindowManager {
public:
    virtual ~WindowManager() = default;
    virtual void setTitle(const QString& title) = 0;
    virtual void setSize(const QSize& size) = 0;
    virtual void setMinimumSize(const QSize& size) = 0;
    virtual QSize size() const = 0;
    virtual QSize minimumSize() const = 0;
    // Centres the window on `screen`'s available area.
    virtual void center(const ScreenInfo& screen) = 0;
    // Shows the window, raised, active and with keyboard focus.
    virtual void showActive() = 0;
    virtual void maximize() = 0;
    virtual bool isMaximized() const = 0;
};

// The services, as registered by the host in this order: screen metrics, preferences, URL opener,
// window manager. Each is present for the life of the UI.
struct PluginRegistry {
    ScreenMetrics* screenMetrics = nullptr;
    Preferences* preferences = nullptr;
    UrlOpener* urlOpener = nullptr;
    WindowManager* windowManager = nullptr;
};

}  // namespace velarin::app
