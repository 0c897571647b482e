#include "app/main.h"

#include "app/core/native/native_bridge.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace velarin::app {

void main(const Environment& environment) {
    NativeBridge::attach(environment.messenger);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { NativeBridge::detach(); });
    // The frame and its screens arrive with the shell; until then the window holds an empty root view.
    auto* root = new QWidget(environment.viewHost);
    root->setObjectName("velarinRoot");
    auto* layout = new QVBoxLayout(environment.viewHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    WindowManager* window = environment.plugins.windowManager;
    window->setTitle("Velarin");
    window->showActive();
}

}  // namespace velarin::app
