#pragma once

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/format/localization.h"
#include "app/core/platform/services.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"

namespace velarin::app {

class ToastQueue;

// What every view reaches: the palette, the language, the stores and the desktop services. One per UI,
// living as long as it; views keep a reference.
class VLContext {
public:
    VLContext(StoreRegistry& stores, Theme& theme, Localization loc, const PluginRegistry& plugins);
    ~VLContext();
    VLContext(const VLContext&) = delete;
    VLContext& operator=(const VLContext&) = delete;

    const VLColors& vl() const { return theme_.vl(); }
    bool isDark() const { return theme_.isDark(); }
    bool isRtl() const { return loc_.isRtl(); }
    Qt::LayoutDirection direction() const { return isRtl() ? Qt::RightToLeft : Qt::LeftToRight; }

    const Localization& loc() const { return loc_; }
    QString tr(const QString& key, const QHash<QString, QString>& values = {}) const { return loc_.translate(key, values); }

    StoreRegistry& stores() const { return stores_; }
    Theme& theme() const { return theme_; }
    const PluginRegistry& plugins() const { return plugins_; }

    // Asks the host's folder dialog for a folder (none: cancelled). When the dialog closes, the keyboard
    // goes back to the control that had it when the dialog opened, not to the window's first control.
    QFuture<std::optional<std::string>> pickFolder() const;

    // Hands `url` to the desktop's opener; false when there is none or it refused.
    bool openUrl(const QUrl& url) const;

    // The widget that dialogs and toasts cover (the root view); none before the root exists.
    QWidget* overlayHost() const { return overlayHost_; }
    void setOverlayHost(QWidget* host) { overlayHost_ = host; }
    // The part of the frame that holds the page (the frame without the sidebar): toasts centre on it.
    // None: the whole overlay host.
    QWidget* contentArea() const { return contentArea_; }
    void setContentArea(QWidget* area) { contentArea_ = area; }
    ToastQueue& toasts();

    // Asks the root to switch the UI to `language`; the root saves it and rebuilds the frame.
    void requestLanguage(const QString& language) const;
    void setLanguageHandler(std::function<void(const QString&)> handler) { languageHandler_ = std::move(handler); }
    // The root's part of a switch: views built afterwards read the new texts and direction.
    void setLocalization(Localization loc) { loc_ = std::move(loc); }

private:
    StoreRegistry& stores_;
    Theme& theme_;
    Localization loc_;
    const PluginRegistry& plugins_;
    QPointer<QWidget> overlayHost_;
    QPointer<QWidget> contentArea_;
    std::unique_ptr<ToastQueue> toasts_;
    std::function<void(const QString&)> languageHandler_;
};

}  // namespace velarin::app
