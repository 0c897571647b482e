#pragma once

#include <string_view>

namespace velarin::platform {

// True when a folder with this name is a package (an application or another bundle that the desktop
// shows as one item), judged by its extension, without regard to case.
bool isPackageName(std::string_view name);

}  // namespace velarin::platform
