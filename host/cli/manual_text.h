#pragma once

#include <string_view>

namespace velarin::cli {

// The prose of the manual page (host/cli/manual.troff), built into the program.
std::string_view manualTroff();

}  // namespace velarin::cli
