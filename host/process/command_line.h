#pragma once

namespace velarin {

// True when the arguments ask for the command line rather than the window: a first argument that is a
// word (a subcommand, known or not) or a request for help.
bool wantsCommandLine(int argc, char** argv);

// Runs the command line without a window or display. Exit status: 0 success, 2 bad usage, 3 method not
// implemented, 4 channel error.
int runCommandLine(int argc, char** argv);

}  // namespace velarin
