#include "program/startup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/main.h"
#include "program/host_operations.h"
#include "program/main_window.h"
#include "host/process/qt_main_queue.h"
#include "program/qt_plugins.h"
#include "host/channel/velarin_native.h"
#include "wire/messenger.h"

namespace velarin {

bool displayReachable(int argc, char** argv) {
    // A platform named on the command line or in the environment (offscreen, vnc, …) is taken as given.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
#if defined(__APPLE__)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

int runGui(int argc, char** argv) {
    // Qt aborts when it finds no display; say so in one line and fail instead.
    if (!displayReachable(argc, argv)) {
        std::fputs("velarin: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "see velarin --help for the command line\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Velarin");
    QApplication::setApplicationName("Velarin");
    QApplication::setQuitOnLastWindowClosed(true);

    // Declared in the order they must be torn down in reverse: the handler stops its queues before the
    // main queue and the window go away.
    QtMainQueue mainQueue;
    wire::InProcessMessenger messenger(mainQueue);
    HostOperations operations;
    MainWindow window;

    QtScreenMetrics screenMetrics;
    QtPreferences preferences;
    QtUrlOpener urlOpener;
    QtWindowManager windowManager(&window);
    const app::PluginRegistry plugins{&screenMetrics, &preferences, &urlOpener, &windowManager};

    VelarinNative native(mainQueue, operations);
    native.registerWith(messenger.host());

    app::main({messenger.ui(), plugins, window.viewHost()});

    // VELARIN_BENCH_FIRST_FRAME: print the wall-clock time once the window has painted its first frame
    // (bench/app_idle.sh measures start-up with it).
    if (qEnvironmentVariableIsSet("VELARIN_BENCH_FIRST_FRAME")) {
        class FirstFrame : public QObject {
        public:
            using QObject::QObject;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && !seen_) {
                    seen_ = true;
                    // After this paint has been drawn and flushed.
                    QTimer::singleShot(0, this, [] {
                        timespec now{};
                        clock_gettime(CLOCK_REALTIME, &now);
                        std::printf("first-frame %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
                        std::fflush(stdout);
                    });
                }
                return false;
            }

        private:
            bool seen_ = false;
        };
        // Every widget's paint passes through the application; the window itself may never paint.
        application.installEventFilter(new FirstFrame(&window));
    }

    // VELARIN_BENCH_NO_PAGE: the frame alone, its page area hidden (bench/app_idle.sh compares what the
    // first page costs an idle app with what the frame costs by itself).
    if (qEnvironmentVariableIsSet("VELARIN_BENCH_NO_PAGE")) {
        // Now and whenever it shows again: a change of language builds the frame anew.
        class NoPage : public QObject {
        public:
            using QObject::QObject;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("pageArea"))
                    QTimer::singleShot(0, watched, [pages = static_cast<QWidget*>(watched)] { pages->hide(); });
                return false;
            }
        };
        application.installEventFilter(new NoPage(&window));
        if (QWidget* pages = window.findChild<QWidget*>(QStringLiteral("pageArea"))) pages->hide();
    }

    // VELARIN_SCREENSHOT=FILE.png: render the window once it has settled, save it and quit (tools/screenshots).
    const QString screenshot = qEnvironmentVariable("VELARIN_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, screenshot] {
            const bool saved = window.grab().save(screenshot);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}

}  // namespace velarin
