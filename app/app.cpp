#include "app/app.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "app/features/shell/app_shell.h"

namespace velarin::app {

VelarinApp::VelarinApp(const PluginRegistry& plugins, QWidget* parent)
    : QWidget(parent),
      preferences_(*plugins.preferences),
      stores_(preferences_, this),
      theme_(stores_.settings(), this),
      context_(stores_, theme_, Localization::load(startLanguage(preferences_)), plugins) {
    setObjectName("velarinRoot");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    context_.setOverlayHost(this);
    // Deferred: the request comes from a view inside the frame that is about to be replaced.
    context_.setLanguageHandler([this](const QString& language) {
        QTimer::singleShot(0, this, [this, language] { setLanguage(language); });
    });
    buildShell();
}

VelarinApp::~VelarinApp() {
    // The frame, dialogs and toasts hold the context and the stores; they go before them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void VelarinApp::setLanguage(const QString& language) {
    if (!Localization::kLanguages.contains(language)) return;
    preferences_.setValue(QStringLiteral("locale"), language);
    if (language == context_.loc().language()) return;
    context_.setLocalization(Localization::load(language));
    delete shell_;
    shell_ = nullptr;
    buildShell();
}

void VelarinApp::buildShell() {
    QApplication::setLayoutDirection(context_.direction());
    setLayoutDirection(context_.direction());
    shell_ = new AppShell(context_, this);
    layout()->addWidget(shell_);
    shell_->show();
}

}  // namespace velarin::app
