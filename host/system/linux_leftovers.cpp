#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "host/core/runners.h"
#include "host/platform/desktop_entry.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/text.h"
#include "host/scan/sizes.h"
#include "host/system/applications.h"
#include "host/system/leftover_names.h"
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
bool specificName(const std::string& lowered) { return platform::characterCount(lowered) >= 4 && !generic(lowered); }

enum class Place { Shared, AppSupport, PerApp };

struct LeftoverFolder {
    std::string path;
    Place place;
};

// A name the package database can be asked about as it is: no pattern characters, no folder.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("*?[]\\/") == std::string_view::npos;
}

// The system folders where a program keeps data of the same name as a user's folder: a package owning one
// of them uses that name too.
std::vector<std::string> systemTwins(const std::string& entry) {
    std::vector<std::string> out;
    for (const char* base : {"/usr/share/", "/usr/lib/", "/etc/", "/etc/xdg/"}) out.push_back(base + entry);
    return out;
}

struct Candidate {
    std::string path;
    std::string entry;
    bool strong = false;
    bool perApp = false;
};

// The packages that install the application's own desktop entry.
std::vector<std::string> ownDesktopFiles(const std::string& id) {
    std::vector<std::string> out;
    if (id.empty() || !plainName(id)) return out;
    for (const char* folder : {"/usr/share/applications/", "/usr/local/share/applications/"}) {
        struct stat st {};
        if (::lstat(platform::systemPath(folder + id + ".desktop").c_str(), &st) == 0) out.push_back(folder + id + ".desktop");
    }
    return out;
}

// Strong matches that are shared turn weak: another installed application claims the name, or a package
// other than the application's own keeps data under that name in the system's folders (a calendar store
// that a data server and several programs use).
void weakenShared(std::vector<Candidate>& found, const std::string& exactId, const std::string& lowId) {
    std::vector<Candidate*> strong;
    for (Candidate& c : found)
        if (c.strong && !c.perApp) strong.push_back(&c);
    if (strong.empty()) return;
    const std::vector<InstalledIdentity> installed = linuxInstalledIdentities();
    std::vector<std::string> search = {"--search", "--"};
    const std::vector<std::string> own = ownDesktopFiles(exactId);
    search.insert(search.end(), own.begin(), own.end());
    for (Candidate* c : strong) {
        if (claimedByAnother(platform::lowerCased(c->entry), lowId, installed, specificName)) {
            c->strong = false;
            continue;
        }
        if (!plainName(c->entry)) continue;
        for (std::string& twin : systemTwins(c->entry)) search.push_back(std::move(twin));
        if (const std::string low = platform::lowerCased(c->entry); low != c->entry)
            for (std::string& twin : systemTwins(low)) search.push_back(std::move(twin));
    }
    if (search.size() == 2 + own.size()) return;
    const auto owners = parseDpkgSearchAll(run(platform::systemPath("/usr/bin/dpkg-query"), search));
    std::vector<std::string> ours;
    for (const std::string& file : own)
        if (auto o = owners.find(file); o != owners.end()) ours.insert(ours.end(), o->second.begin(), o->second.end());
    for (Candidate* c : strong) {
        if (!c->strong || !plainName(c->entry)) continue;
        for (const std::string& name : {c->entry, platform::lowerCased(c->entry)})
            for (const std::string& twin : systemTwins(name))
                if (auto o = owners.find(twin); o != owners.end())
                    for (const std::string& package : o->second)
                        if (std::find(ours.begin(), ours.end(), package) == ours.end()) c->strong = false;
    }
}

}  // namespace

protocol::AppLeftoversAnswer linuxAppLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context) {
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
    const std::vector<std::string> pieces = identifierParts(id);
    const bool idDotted = pieces.size() >= 2;
    // An id of one word (a desktop file "gimp", a snap "spotify") is matched like a name.
    const bool idAsName = pieces.size() == 1 && pieces[0] == id && specificName(id);
    const std::string last = idDotted ? pieces.back() : "";
    const bool perAppId = isFlatpakId(exactId) || isSnapName(exactId);

    std::vector<Candidate> found;
    for (const LeftoverFolder& folder : folders) {
        std::vector<std::string> entries = platform::namesIn(folder.path).value_or(std::vector<std::string>{});
        for (const std::string& entry : entries) {
            const std::string e = platform::lowerCased(entry);
            bool strong = false;
            if (folder.place == Place::PerApp) {
                // org.example.App.Devel is another flatpak than org.example.App: only the exact id is its.
                strong = perAppId && entry == exactId;
            } else {
                strong = (idDotted && namesIdentifier(e, id)) || (idAsName && namesApplication(e, id)) ||
                         (specificName(nm) && namesApplication(e, nm));
            }
            const bool weak = !strong && folder.place == Place::AppSupport && specificName(last) && e == last;
            if (!strong && !weak) continue;
            found.push_back({folder.path + "/" + entry, entry, strong, folder.place == Place::PerApp});
        }
    }
    weakenShared(found, exactId, id);

    auto cancelled = [&context] { return context.isCancelled(); };
    protocol::AppLeftoversAnswer answer;
    for (const Candidate& c : found)
        answer.items.push_back(leftover(c.path, c.path.starts_with(home + "/") ? "~" + c.path.substr(home.size()) : c.path,
                                        scan::sizeOf(c.path, cancelled), !c.strong));
    return answer;
}

}  // namespace velarin::system
