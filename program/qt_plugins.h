/*
 * Declares the Qt side of the UI's service interfaces. Apart from the preferences store and a
 * borrowed window pointer the classes hold no state, so their answers come from Qt at the time of
 * the call.
 */
#pragma once

#include <QSettings>

#include "app/core/platform/services.h"

// A declaration is enough here because only a pointer is stored.
class QWidget;

namespace velarin {

// Qt's implementations of the four services the host registers for the UI.

class QtScreenMetrics final : public app::ScreenMetrics {
public:
    QList<app::ScreenInfo> screens() const override;
    // Falls back to the primary screen; nullopt means that there is no screen at all.
    std::optional<app::ScreenInfo> screenAtPointer() const override;
};

// QSettings in the user's configuration folder.
class QtPreferences final : public app::Preferences {
public:
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    // Built without arguments, it takes its location from the application's organization and
    // application names, so both must be set before this object is created, as runGui does.
    QSettings settings_;
};

class QtUrlOpener final : public app::UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

class QtWindowManager final : public app::WindowManager {
public:
    // `window` must outlive this object.
    explicit QtWindowManager(QWidget* window) : window_(window) {}

    void setTitle(const QString& title) override;
    void setSize(const QSize& size) override;
    void setMinimumSize(const QSize& size) override;
    QSize size() const override;
    QSize minimumSize() const override;
    void center(const app::ScreenInfo& screen) override;
    void showActive() override;
    void maximize() override;
    bool isMaximized() const override;

private:
    // Borrowed and never deleted here.
    QWidget* window_;
};

}  // namespace velarin
