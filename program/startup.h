#pragma once

namespace velarin {

// Starts the windowed program: application, main window, the four services, the channels, then the
// UI's entry; runs the event loop and answers the exit status.
int runGui(int argc, char** argv);

// Whether the windowed program has somewhere to show its window: a platform named by -platform or
// QT_QPA_PLATFORM, or on Linux an X11 or Wayland display in the environment.
bool displayReachable(int argc, char** argv);

}  // namespace velarin
