#include <algorithm>
#include <array>

#include "host/platform/desktop_entry.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/text.h"
#include "host/scan/sizes.h"
#include "host/system/applications.h"
#include "host/system/linux_applications.h"
#include "host/system/linux_packages.h"

namespace velarin::system {
namespace {

// Names of folders that these places hold for everyone, or words that many programs' names are: an
// application called "Fonts" or "Files" must not claim ~/.local/share/fonts or a folder named "files".
constexpr std::array<std::string_view, 46> kGenericNames = {
    "applications", "autostart",  "backgrounds", "cache",     "config",     "data",       "desktop",
    "desktop-directories", "documents", "downloads", "files",  "flatpak",    "fonts",      "fontconfig",
    "gtk-2.0",      "gtk-3.0",    "gtk-4.0",     "help",      "icons",      "keyrings",   "logs",
    "menus",        "mime",       "music",       "pictures",  "settings",   "snap",       "software",
    "sounds",       "state",      "system",      "systemd",   "templates",  "terminal",   "themes",
    "trash",        "user",       "videos",      "dconf",     "pulse",      "session",    "xorg",
    "recently-used.xbel", "user-dirs.dirs", "appimage", "appimages",
};

bool generic(std::string_view lowered) {
    return std::find(kGenericNames.begin(), kGenericNames.end(), lowered) != kGenericNames.end();
}

// A word of this length or more names one program; shorter ones ("vlc", "gp") are too often part of
// someone else's.
bool specific(const std::string& lowered) { return platform::characterCount(lowered) >= 4 && !generic(lowered); }

enum class Place { Shared, AppSupport, PerApp };

struct LeftoverFolder {
    std::string path;
    Place place;
};

}  // namespace

wire::Value linuxAppLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context) {
    const std::string home = platform::homeDirectory();
    const std::string config = platform::xdgFolder("XDG_CONFIG_HOME", "/.config");
    const std::string data = platform::xdgFolder("XDG_DATA_HOME", "/.local/share");
    // ~/.config and ~/.local/share play the part of Application Support; ~/.var/app and ~/snap hold
    // one folder per flatpak or snap, named by its exact id.
    const LeftoverFolder folders[] = {
        {config, Place::AppSupport},
        {data, Place::AppSupport},
        {platform::xdgFolder("XDG_STATE_HOME", "/.local/state"), Place::Shared},
        {platform::xdgFolder("XDG_CACHE_HOME", "/.cache"), Place::Shared},
        {home + "/.var/app", Place::PerApp},
        {home + "/snap", Place::PerApp},
        {config + "/autostart", Place::Shared},
    };
    std::string exactId = bundleId;
    if (exactId.ends_with(".desktop")) exactId.resize(exactId.size() - 8);
    const std::string id = platform::lowerCased(exactId);
    const std::string nm = platform::lowerCased(name);
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start <= id.size();) {
        std::size_t dot = id.find('.', start);
        std::string piece = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const bool idDotted = pieces.size() >= 2;
    // An id of one word (a desktop file "gimp", a snap "spotify") is matched like a name.
    const bool idAsName = pieces.size() == 1 && pieces[0] == id && specific(id);
    const std::string last = idDotted ? pieces.back() : "";
    const bool perAppId = isFlatpakId(exactId) || isSnapName(exactId);
    auto namedAs = [](const std::string& e, const std::string& word) {
        return e == word || e.starts_with(word + ".") || e.starts_with(word + " ");
    };

    auto cancelled = [&context] { return context.isCancelled(); };
    wire::List items;
    for (const LeftoverFolder& folder : folders) {
        std::vector<std::string> entries = platform::namesIn(folder.path).value_or(std::vector<std::string>{});
        for (const std::string& entry : entries) {
            const std::string e = platform::lowerCased(entry);
            bool strong = false;
            if (folder.place == Place::PerApp) {
                // org.example.App.Devel is another flatpak than org.example.App: only the exact id is its.
                strong = perAppId && entry == exactId;
            } else {
                strong = (idDotted && containsWord(e, id)) || (idAsName && namedAs(e, id)) ||
                         (specific(nm) && namedAs(e, nm));
            }
            const bool weak = !strong && folder.place == Place::AppSupport && specific(last) && e == last;
            if (!strong && !weak) continue;
            const std::string path = folder.path + "/" + entry;
            items.push_back(wire::Map{{"path", path},
                                      {"name", path.starts_with(home + "/") ? "~" + path.substr(home.size()) : path},
                                      {"size", scan::sizeOf(path, cancelled)},
                                      {"weak", weak}});
        }
    }
    return wire::Map{{"items", std::move(items)}};
}

}  // namespace velarin::system
