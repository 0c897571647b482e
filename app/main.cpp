#include "app/main.h"

#include <QApplication>
#include <QIcon>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>

#include "app/app.h"
#include "app/core/native/native_bridge.h"
#include "app/features/shell/app_shell.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

void main(const Environment& environment) {
    NativeBridge::attach(environment.messenger);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { NativeBridge::detach(); });
    // The window's icon, and the name under which the desktop finds the program's .desktop file (the
    // Wayland app id, the task bar's icon).
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/branding/logo_square_512.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvane.velarin"));
    loadFonts();
    QApplication::setFont(uiFont(10));
    // macOS sends Tab only to text fields and lists unless the user turned keyboard navigation on; every
    // control here is painted by us, and Tab must reach them all as it does on the other desktops.
    QGuiApplication::styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);

    auto* root = new VelarinApp(environment.plugins, environment.viewHost);
    // VELARIN_BENCH_PAGE=SECTION (dashboard, junk, …, about): open on that page, so bench/app_idle.sh can
    // measure what each page costs an idle app.
    if (const QString page = qEnvironmentVariable("VELARIN_BENCH_PAGE"); !page.isEmpty()) {
        for (int i = 0; i <= static_cast<int>(AppSection::about); ++i)
            if (sectionLabelKey(static_cast<AppSection>(i)) == QLatin1String("nav.") + page)
                root->stores().nav().set(static_cast<AppSection>(i));
    }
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
