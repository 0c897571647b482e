#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velarin::platform {

// The current user's home folder: $HOME when set and not empty, else the password database's entry,
// else "/". Read afresh on every call.
std::string homeDirectory();

// $VELARIN_SYSROOT (empty by default): prefixed to every fixed absolute system path, so that tests can
// point the program at a sandbox machine.
std::string sysroot();

// `absolutePath` inside the system root.
std::string systemPath(std::string_view absolutePath);

// Mount points of pseudo file systems (process, device and kernel views such as /proc or /sys) whose
// sizes are not data on disk. Empty where the system has none.
std::vector<std::string> pseudoFileSystemMounts();

}  // namespace velarin::platform
