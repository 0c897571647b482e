#include "app/views/ui/vl_context.h"

#include <QApplication>
#include <QPointer>

#include "app/core/native/native_bridge.h"
#include "app/views/ui/dialogs.h"

namespace velarin::app {

VLContext::VLContext(StoreRegistry& stores, Theme& theme, Localization loc, const PluginRegistry& plugins)
    : stores_(stores), theme_(theme), loc_(std::move(loc)), plugins_(plugins) {}

VLContext::~VLContext() = default;

bool VLContext::openUrl(const QUrl& url) const { return plugins_.urlOpener && plugins_.urlOpener->openUrl(url); }

QFuture<std::optional<std::string>> VLContext::pickFolder() const {
    QPointer<QWidget> opener = QApplication::focusWidget();
    return stores_.native().pickFolder().then(qApp, [opener](std::optional<std::string> picked) {
        // Set while the window is still inactive, it is also the focus the window gets back when the
        // desktop activates it again.
        if (opener && opener->isVisible()) opener->setFocus(Qt::OtherFocusReason);
        return picked;
    });
}

ToastQueue& VLContext::toasts() {
    if (!toasts_) toasts_ = std::make_unique<ToastQueue>(*this);
    return *toasts_;
}

void VLContext::requestLanguage(const QString& language) const {
    if (languageHandler_) languageHandler_(language);
}

}  // namespace velarin::app
