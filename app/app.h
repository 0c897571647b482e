#pragma once

#include <QTranslator>
#include <QWidget>

#include "app/core/platform/services.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class AppShell;

// The root view: owns the stores, the theme and the view context for the life of the UI, and holds the
// frame. A language change rebuilds the frame in the new language and direction.
class VelarinApp : public QWidget {
public:
    VelarinApp(const PluginRegistry& plugins, QWidget* parent = nullptr);
    ~VelarinApp() override;

    StoreRegistry& stores() { return stores_; }
    Theme& theme() { return theme_; }
    VLContext& context() { return context_; }
    AppShell* shell() const { return shell_; }

    // Saves `language` ("en" or "fa") and rebuilds the frame in it; anything else is ignored.
    void setLanguage(const QString& language);

    // Qt's own texts (context menus of text fields, standard dialogs) in `language`; true when Qt's
    // catalogue for it was found (English needs none).
    static bool loadQtTexts(QTranslator& translator, const QString& language);

private:
    void buildShell();
    void useQtTexts(const QString& language);

    Preferences& preferences_;
    StoreRegistry stores_;
    Theme theme_;
    VLContext context_;
    AppShell* shell_ = nullptr;
    QTranslator qtTexts_;
};

}  // namespace velarin::app
