#pragma once

#include <QMainWindow>

namespace velarin {

// The one window of the program. Its content area hosts the UI's root view.
class MainWindow final : public QMainWindow {
public:
    static constexpr QSize kMinimumSize{980, 640};

    MainWindow();

    // Where the UI puts its root view.
    QWidget* viewHost() const { return centralWidget(); }
};

}  // namespace velarin
