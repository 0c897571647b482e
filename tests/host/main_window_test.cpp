/*
 * Shows a real MainWindow and checks that it keeps its minimum size and that closing it ends the
 * event loop with code 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "program/main_window.h"
#include "program/qt_plugins.h"

using namespace velarin;

namespace {

TEST(MainWindow, CannotBeResizedBelowItsMinimum) {
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both sides are under the 980 by 640 minimum, so Qt has to clamp each one.
    window.resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(window.minimumSize(), QSize(980, 640));
    EXPECT_GE(window.width(), 980);
    EXPECT_GE(window.height(), 640);
    EXPECT_NE(window.viewHost(), nullptr);
}

TEST(MainWindow, ClosingItQuitsTheProgram) {
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    MainWindow window;
    QtWindowManager manager(&window);
    manager.setTitle("Velarin");
    manager.showActive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Velarin");

    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // The zero timer fires only once exec() is running, so the close happens inside the loop it
    // must end.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    // If closing fails to quit, exec() returns 99 and the test fails instead of hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });  // a safety net, not a timing check
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(quitting.count(), 1);
}

}  // namespace
