#pragma once

#include <string>
#include <string_view>

namespace velarin::platform {

// $VELARIN_SYSROOT (empty by default): prefixed to every fixed absolute system path, so that tests can
// point the program at a sandbox machine.
std::string sysroot();

// `absolutePath` inside the system root.
std::string systemPath(std::string_view absolutePath);

}  // namespace velarin::platform
