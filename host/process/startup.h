#pragma once

namespace velarin {

// Starts the windowed program: application, main window, the four services, the channels, then the
// UI's entry; runs the event loop and answers the exit status.
int runGui(int argc, char** argv);

}  // namespace velarin
