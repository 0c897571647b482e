#include <gtest/gtest.h>

#include <QApplication>

// Widget tests need one application object for the whole run. They never need a display: without a
// platform named in QT_QPA_PLATFORM they draw offscreen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
