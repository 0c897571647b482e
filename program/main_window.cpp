/*
 * Gives the window an empty central widget, which viewHost hands out for the UI.
 */
#include "program/main_window.h"

namespace velarin {

MainWindow::MainWindow() {
    setCentralWidget(new QWidget(this));
    setMinimumSize(kMinimumSize);
}

}  // namespace velarin
