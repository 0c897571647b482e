#pragma once

#include <optional>
#include <string>

namespace velarin::platform {

// The application's icon drawn at 64 × 64 points, as Base64 text of a PNG; empty when the bundle has no
// icon that can be read. `iconFile` is the bundle's own name for it, from its Info.plist.
std::string applicationIcon(const std::string& bundlePath, const std::optional<std::string>& iconFile);

}  // namespace velarin::platform
