#include "app/main.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "app/app.h"
#include "app/core/native/native_bridge.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

void main(const Environment& environment) {
    NativeBridge::attach(environment.messenger);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { NativeBridge::detach(); });
    loadFonts();
    QApplication::setFont(uiFont(10));

    auto* root = new VelarinApp(environment.plugins, environment.viewHost);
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
