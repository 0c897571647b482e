#pragma once

#include <optional>
#include <string>

namespace velarin::platform {

// The application's icon drawn at 64 × 64 points, as the bytes of a PNG; empty when the bundle has no
// icon that can be read. `iconFile` is the bundle's own name for it, from its Info.plist.
std::string applicationIcon(const std::string& bundlePath, const std::optional<std::string>& iconFile);

// The icon a desktop entry names in its Icon key, found through the user's icon theme (see `findIcon`)
// and drawn the same way: PNG, XPM or SVG. Empty when it cannot be found or read.
std::string themeIcon(const std::string& icon);

}  // namespace velarin::platform
