#include "app/main.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/format/localization.h"
#include "app/core/native/native_bridge.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"
#include "app/features/shell/app_shell.h"
#include "app/views/ui/icons.h"

namespace velarin::app {
namespace {

// Everything the UI keeps for its whole life, owned by the root view.
class Root : public QWidget {
public:
    Root(const Environment& environment, QWidget* parent)
        : QWidget(parent),
          stores(*environment.plugins.preferences, this),
          loc(Localization::load(startLanguage(*environment.plugins.preferences))),
          theme(stores.settings(), this) {
        setObjectName("velarinRoot");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppShell(stores, theme, loc, this));
    }

    StoreRegistry stores;
    Localization loc;
    Theme theme;
};

}  // namespace

void main(const Environment& environment) {
    NativeBridge::attach(environment.messenger);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { NativeBridge::detach(); });
    loadFonts();
    QApplication::setFont(uiFont(10));

    auto* root = new Root(environment, environment.viewHost);
    QApplication::setLayoutDirection(root->loc.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QVBoxLayout(environment.viewHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    WindowManager* window = environment.plugins.windowManager;
    window->setTitle("Velarin");
    window->setMinimumSize({980, 640});
    window->setSize({1280, 800});
    if (auto screen = environment.plugins.screenMetrics->screenAtPointer()) window->center(*screen);
    window->showActive();
}

}  // namespace velarin::app
