#pragma once

#include <string>

namespace velarin::platform {

// The current user's home folder: $HOME when set and not empty, else the password database's entry,
// else "/". Read afresh on every call.
std::string homeDirectory();

}  // namespace velarin::platform
