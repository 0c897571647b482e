#pragma once

namespace velarin {

// True when the arguments ask for the command line rather than the window: any argument at all. Only
// `velarin` alone opens the window, so a mistyped option is a usage error instead of a window that
// cannot open where there is no display.
bool wantsCommandLine(int argc, char** argv);

// Runs the command line without a window or display. Exit status: 0 success, 1 a deletion left items
// behind, 2 bad usage, 3 method not implemented, 4 channel error, 130 interrupted by Ctrl+C.
int runCommandLine(int argc, char** argv);

}  // namespace velarin
