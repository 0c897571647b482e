#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velarin::platform {

// The folders icon themes live in, first wins: the user's, then the system's (flatpak exports included),
// each inside the system root.
std::vector<std::string> iconBaseFolders();

// The user's icon theme, from the GTK settings file; "hicolor" when none is set.
std::string userIconTheme();

// The file of the icon a desktop entry names in its Icon key, as near `pixels` in size as the themes
// have it: an absolute path is taken as it is; a name is looked up in `theme`, the themes it inherits
// and hicolor (PNG, SVG or XPM files), then in the pixmaps folder. Nothing when there is none, or the
// key names something that is not a plain icon name.
std::optional<std::string> findIcon(const std::string& icon, int pixels, const std::string& theme);

}  // namespace velarin::platform
