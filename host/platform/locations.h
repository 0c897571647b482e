#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/system_root.h"

namespace velarin::platform {

// The current user's home folder: $HOME when set and not empty, else the password database's entry,
// else "/". Read afresh on every call.
std::string homeDirectory();

// The user's temporary folder as the system reports it: $TMPDIR when set and not empty, else the
// system's default. Kept as given, trailing slash included.
std::string temporaryDirectory();

// Which platform's tables the program uses: $VELARIN_PROFILE ("macos" or "linux"), else the platform
// it was built for.
enum class Profile { MacOS, Linux };
Profile profile();

// A mount point as the mount table writes it (space, tab, newline and backslash as three octal digits),
// decoded.
std::string unescapeMountPath(const std::string& field);

// True for the types of file systems that are views of the running system (proc, sysfs, cgroup, …).
bool isPseudoFileSystem(std::string_view type);

// Mount points of pseudo file systems (process, device and kernel views such as /proc or /sys) whose
// sizes are not data on disk. Empty where the system has none.
std::vector<std::string> pseudoFileSystemMounts();

}  // namespace velarin::platform
