/*
 * Builds the list of applications on a Linux machine from desktop entries, Debian packages,
 * flatpaks, snaps and AppImages. collectEntries merges the entry folders into one Entry per id,
 * lookUpInstalled asks the package tools about those entries in a few batched runs, and describe
 * turns an Entry and the answers into an App. listLinuxApps drives these steps, adds packages
 * without an application and AppImage files, folds duplicates by App::key and sorts by size at the
 * end. linuxInstalledIdentities shares only the merging step and returns the ids and names by
 * which applications claim files.
 */
#include "host/system/linux_applications.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "host/core/runners.h"
#include "host/platform/app_icon.h"
#include "host/platform/desktop_entry.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/text.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"
#include "host/system/linux_app_sources.h"
#include "host/system/linux_packages.h"

namespace velarin::system {
namespace {

using linux::Kind;
using platform::KeyFile;
using platform::kDesktopEntry;

struct EntryFolder {
    std::string path;
    Kind kind;
};

// In the order that decides which of two entries with one id counts.
std::vector<EntryFolder> entryFolders() {
    return {{linux::userApplications(), Kind::UserEntry},
            {linux::userFlatpak() + "/exports/share/applications", Kind::FlatpakUser},
            {linux::systemFlatpak() + "/exports/share/applications", Kind::FlatpakSystem},
            {platform::systemPath("/usr/local/share/applications"), Kind::Package},
            {platform::systemPath("/usr/share/applications"), Kind::Package},
            {platform::systemPath("/var/lib/snapd/desktop/applications"), Kind::Snap}};
}

// One desktop file id: the entry that counts (the first) and the one that says who installed it (the
// first that is not the user's own copy, when there is one).
struct Entry {
    std::string id;
    KeyFile shown;
    KeyFile owner;
    std::string ownerPath;
    // The kind of `owner`, not of `shown`: a user's copy of a packaged entry ends up as
    // Kind::Package.
    Kind kind;
};

// Returns what it has so far when cancelled. The map holds positions rather than pointers because
// `entries` moves its elements as it grows.
std::vector<Entry> collectEntries(const std::function<bool()>& cancelled) {
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> byId;
    for (const EntryFolder& folder : entryFolders()) {
        std::vector<std::string> names = platform::namesIn(folder.path).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (cancelled()) return entries;
            if (!name.ends_with(".desktop") || name.size() <= 8) continue;
            const std::string path = folder.path + "/" + name;
            std::optional<KeyFile> file = KeyFile::readFile(path);
            if (!file || !file->hasGroup(kDesktopEntry)) continue;
            const std::string id = name.substr(0, name.size() - 8);
            auto found = byId.find(id);
            if (found == byId.end()) {
                byId.emplace(id, entries.size());
                entries.push_back({id, *file, *file, path, folder.kind});
            } else if (Entry& e = entries[found->second]; e.kind == Kind::UserEntry && folder.kind != Kind::UserEntry) {
                // Only ownership moves; `shown` stays the user's. With "editor.desktop" in the
                // user's folder and in /usr/share/applications, the user's name and icon are
                // displayed while ownerPath leads to the package of the second file. The kind is
                // then no longer UserEntry, so copies in later folders change nothing.
                e.owner = *file;
                e.ownerPath = path;
                e.kind = folder.kind;
            }
        }
    }
    return entries;
}

// Only an explicit true in Hidden or NoDisplay rejects an entry; one without a Name is rejected as
// well.
bool listable(const KeyFile& entry, const std::vector<std::string>& desktops) {
    return entry.string(kDesktopEntry, "Type") == "Application" && entry.string(kDesktopEntry, "Name") &&
           entry.boolean(kDesktopEntry, "Hidden") != true && entry.boolean(kDesktopEntry, "NoDisplay") != true &&
           platform::shownIn(entry, desktops);
}

std::int64_t modifiedTime(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? scan::modificationTime(st) : 0;
}

// Anything but a regular file counts as 0, and lstat does not follow links, so a linked desktop
// entry adds no size.
std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// Who installed what: the packages owning the system entries, and the flatpak and snap metadata.
struct Installed {
    std::map<std::string, std::string> owners;  // entry path → package
    std::map<std::string, DebPackage> packages;
    std::map<std::string, FlatpakApp> flatpaks;
    std::map<std::string, SnapApp> snaps;
};

Installed lookUpInstalled(const std::vector<Entry>& entries) {
    Installed in;
    // These two fixed arguments are what the size test below counts past: with no package entry,
    // dpkg-query is not run. The "--" keeps a path from being read as an option.
    std::vector<std::string> search = {"--search", "--"};
    bool flatpak = false, snap = false;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Package) search.push_back(linux::outsideSystemRoot(e.ownerPath));
        flatpak = flatpak || e.kind == Kind::FlatpakUser || e.kind == Kind::FlatpakSystem;
        snap = snap || e.kind == Kind::Snap;
    }
    const std::string dpkgQuery = platform::systemPath("/usr/bin/dpkg-query");
    if (search.size() > 2) {
        // dpkg knows paths without the system root. With root "/r",
        // "/r/usr/share/applications/editor.desktop" is searched as
        // "/usr/share/applications/editor.desktop", and the root is put back here so that describe
        // finds the owner by ownerPath.
        for (auto& [path, package] : parseDpkgSearch(run(dpkgQuery, search)))
            in.owners.emplace(platform::sysroot() + path, package);
        std::set<std::string> names;
        for (const auto& [path, package] : in.owners) names.insert(package);
        // An empty list must not reach dpkgStatusQuery here: packagesWithoutApplications passes
        // one to ask for all packages.
        if (!names.empty())
            in.packages = parseDpkgStatus(run(dpkgQuery, dpkgStatusQuery({names.begin(), names.end()})));
    }
    if (flatpak)
        in.flatpaks = parseFlatpakList(run(platform::systemPath("/usr/bin/flatpak"),
                                           {"list", "--app", "--columns=application,version,installation"}));
    if (snap) in.snaps = parseSnapList(run(platform::systemPath("/usr/bin/snap"), {"list", "--unicode=never", "--color=never"}));
    return in;
}

struct App {
    std::string key;  // one application per package, flatpak, snap or file
    std::string name, path, bundleId, version, icon;
    std::int64_t size = 0;
    bool isApple = false;
    bool main = true;  // of a package's entries, the one named after it
    bool packageOnly = false;   // an installed package that shows no application
    std::string removeCommand;  // what uninstalling runs, as the confirmation shows it; empty for a file
};

// The command line the package manager's removal runs (the names were checked: no quoting needed to
// read it, though the real command quotes them all the same).
std::string commandLine(std::initializer_list<std::string_view> words) {
    std::string out;
    for (std::string_view w : words) out += (out.empty() ? "" : " ") + std::string(w);
    return out;
}

// Gives nothing when a flatpak or snap id is malformed, because the id goes into a path and a
// removal command. When the tools reported nothing about an application, its version stays empty.
std::optional<App> describe(const Entry& e, const Installed& in, const std::vector<std::string>& locales,
                            const std::function<bool()>& cancelled) {
    App app;
    app.name = e.shown.localized(kDesktopEntry, "Name", locales).value_or(e.id);
    app.bundleId = e.id;
    app.isApple = !e.shown.list(kDesktopEntry, "OnlyShowIn").empty();
    if (std::optional<std::string> icon = e.shown.string(kDesktopEntry, "Icon"); icon && !icon->empty())
        app.icon = platform::themeIcon(*icon);
    switch (e.kind) {
        case Kind::UserEntry:
        case Kind::AppImage:
            app.path = e.ownerPath;
            app.key = "file:" + app.path;
            app.size = fileSize(app.path);
            break;
        case Kind::Package: {
            app.path = e.ownerPath;
            auto owner = in.owners.find(e.ownerPath);
            // An entry that no package is known to own, such as one placed by hand in
            // /usr/local/share/applications, is treated as a plain file without a removal command.
            if (owner == in.owners.end()) {
                app.key = "file:" + app.path;
                app.size = fileSize(app.path);
                break;
            }
            app.key = "deb:" + owner->second;
            app.removeCommand = commandLine({"apt-get", "remove", "--yes", "--", owner->second});
            // For package "editor" the ids "editor", "my-editor" and "org.example.editor" are
            // main; "editor-settings" is not and gives way to a main one in listLinuxApps.
            app.main = e.id == owner->second || e.id.ends_with("-" + owner->second) || e.id.ends_with("." + owner->second);
            if (auto p = in.packages.find(owner->second); p != in.packages.end()) {
                app.version = p->second.version;
                app.size = p->second.bytes;
                app.isApple = app.isApple || systemNeed(p->second).has_value();
            }
            break;
        }
        case Kind::FlatpakUser:
        case Kind::FlatpakSystem: {
            // One flatpak may export several entries whose file names differ from its id, so the
            // key in the owner's file comes first. Entries that yield the same id and installation
            // share one App::key and are listed once.
            const std::string id = e.owner.string(kDesktopEntry, "X-Flatpak").value_or(e.id);
            if (!isFlatpakId(id)) return std::nullopt;
            app.bundleId = id;
            app.path = linux::flatpakApps(e.kind) + "/" + id;
            app.key = "flatpak:" + app.path;
            app.removeCommand = commandLine({"flatpak", "uninstall", e.kind == Kind::FlatpakUser ? "--user" : "--system",
                                             "--assumeyes", "--", id});
            // The same id may be installed both for the user and for the system; the prefix picks
            // the version that belongs to this installation.
            const char* installation = e.kind == Kind::FlatpakUser ? "user/" : "system/";
            if (auto f = in.flatpaks.find(installation + id); f != in.flatpaks.end()) app.version = f->second.version;
            app.size = scan::sizeOf(app.path, cancelled);
            break;
        }
        case Kind::Snap: {
            // Without the key, the snap's name is the part of the id before the first underscore:
            // "editor_viewer" gives "editor". An id without an underscore is taken whole, as find
            // then returns npos.
            const std::string snap = e.owner.string(kDesktopEntry, "X-SnapInstanceName").value_or(e.id.substr(0, e.id.find('_')));
            if (!isSnapName(snap)) return std::nullopt;
            app.bundleId = snap;
            app.path = platform::systemPath("/snap/" + snap);
            app.key = "snap:" + snap;
            app.removeCommand = commandLine({"snap", "remove", "--", snap});
            if (auto s = in.snaps.find(snap); s != in.snaps.end()) {
                app.version = s->second.version;
                // The size is that of the image file snapd keeps for the revision,
                // "editor_42.snap" for revision 42, because the folder under /snap only shows its
                // mounted content.
                app.size = fileSize(platform::systemPath("/var/lib/snapd/snaps/" + snap + "_" + s->second.revision + ".snap"));
            }
            break;
        }
    }
    return app;
}

protocol::AppInfo toInfo(App app) {
    // Must be read before app.path is moved away below. A package-only path such as "dpkg:NAME"
    // names no file, so its time stays 0.
    const std::int64_t modified = app.packageOnly ? 0 : modifiedTime(app.path);
    protocol::AppInfo info{std::move(app.name), std::move(app.path), std::move(app.bundleId), std::move(app.version),
                           app.size, app.isApple, std::nullopt, modified};
    if (!app.icon.empty()) info.icon = std::move(app.icon);
    info.packageOnly = app.packageOnly;
    info.removeCommand = std::move(app.removeCommand);
    return info;
}

// The installed Debian packages that own none of the applications listed: libraries, tools, services.
// Each is listed under its name ("dpkg:" path), its installed size, and system when the system needs it
// (Essential, Protected, or of priority required or important).
std::vector<App> packagesWithoutApplications(const Installed& in) {
    // Holds only the owners of entries that survived the filter in listLinuxApps, so a package
    // whose entries are all hidden can still appear here under its own name.
    std::set<std::string> owning;
    for (const auto& [path, package] : in.owners) owning.insert(package);
    std::vector<App> out;
    const std::string all = run(platform::systemPath("/usr/bin/dpkg-query"), dpkgStatusQuery({}));
    for (auto& [name, p] : parseDpkgStatus(all)) {  // names already checked by the parser
        // dpkg also remembers packages that were removed but left their settings behind; their
        // status differs and they are skipped.
        if (p.status != "installed" || owning.contains(name) || !isDebianPackageName(name)) continue;
        App app;
        app.key = "deb:" + name;
        app.name = name;
        app.path = std::string(linux::kPackagePathPrefix) + name;
        app.bundleId = name;
        app.version = p.version;
        app.size = p.bytes;
        app.isApple = systemNeed(p).has_value();
        app.packageOnly = true;
        app.removeCommand = commandLine({"apt-get", "remove", "--yes", "--", name});
        out.push_back(std::move(app));
    }
    return out;
}

}  // namespace

// Splits the name at "-" and "_", drops architecture pieces and lets the first number-like piece
// after the name start the version. "Photo_Editor-v2.1-beta-x86_64.AppImage" loses its extension,
// splits into Photo, Editor, v2.1, beta and x86_64, and ends as name "Photo Editor" and version
// "2.1-beta".
AppImageName parseAppImageName(const std::string& fileName) {
    std::string base = fileName;
    if (std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
        std::string ext = base.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == "appimage") base.erase(dot);
    }
    static const std::set<std::string> kArchitectures = {"x86_64", "x86-64", "amd64", "aarch64", "arm64",
                                                         "armhf",  "i386",   "i686",  "x64"};
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start <= base.size();) {
        std::size_t dash = base.find_first_of("-_", start);
        // "x86_64" holds the separator itself.
        if (dash != std::string::npos && base.compare(start, 6, "x86_64") == 0 && dash == start + 3) dash = base.find_first_of("-_", start + 6);
        pieces.push_back(base.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    AppImageName out;
    bool inVersion = false;
    for (const std::string& piece : pieces) {
        if (piece.empty() || kArchitectures.contains(piece)) continue;
        const bool versionLike = (piece[0] >= '0' && piece[0] <= '9') ||
                                 (piece.size() > 1 && (piece[0] == 'v' || piece[0] == 'V') && piece[1] >= '0' && piece[1] <= '9');
        // A number opens the version only once there is a name: "2048-1.0.AppImage" gives name
        // "2048" and version "1.0". From then on pieces like "beta" belong to the version too.
        if (!out.name.empty() && (inVersion || versionLike)) {
            inVersion = true;
            out.version += (out.version.empty() ? "" : "-") + (versionLike && !(piece[0] >= '0' && piece[0] <= '9') ? piece.substr(1) : piece);
        } else {
            out.name += (out.name.empty() ? "" : " ") + piece;
        }
    }
    // Reached when nothing but architectures or separators is left: "x86_64.AppImage" is named
    // "x86_64".
    if (out.name.empty()) out.name = base;
    return out;
}

// Unlike listLinuxApps it keeps hidden entries, because an application missing from the menus
// still has files of its own. It runs no package tool and does not search for AppImage files.
std::vector<InstalledIdentity> linuxInstalledIdentities() {
    std::vector<InstalledIdentity> out;
    const std::vector<std::string> locales = platform::messageLocales();
    for (const Entry& e : collectEntries([] { return false; })) {
        if (e.shown.string(kDesktopEntry, "Type") != "Application" && e.owner.string(kDesktopEntry, "Type") != "Application") continue;
        InstalledIdentity app;
        auto id = [&app](const std::string& text) {
            if (!text.empty()) app.ids.push_back(platform::lowerCased(text));
        };
        auto name = [&app](const std::optional<std::string>& text) {
            if (text && !text->empty()) app.names.push_back(platform::lowerCased(*text));
        };
        id(e.id);
        id(e.owner.string(kDesktopEntry, "X-Flatpak").value_or(""));
        id(e.owner.string(kDesktopEntry, "X-SnapInstanceName").value_or(""));
        // The plain and the translated name of both files count, as an application's folders may
        // be called after any of them. Repeats change nothing in claimedByAnother, which stops at
        // the first match.
        for (const KeyFile* file : {&e.shown, &e.owner}) {
            name(file->string(kDesktopEntry, "Name"));
            name(file->localized(kDesktopEntry, "Name", locales));
        }
        out.push_back(std::move(app));
    }
    return out;
}

protocol::ListAppsAnswer listLinuxApps(OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    const std::vector<std::string> desktops = platform::currentDesktops();
    const std::vector<std::string> locales = platform::messageLocales();
    std::vector<Entry> entries = collectEntries(cancelled);
    // Filtering after the merge lets a user's hidden copy remove the application instead of the
    // system file taking its place. Filtering before the lookup keeps the tools from being asked
    // about dropped entries.
    std::erase_if(entries, [&desktops](const Entry& e) { return !listable(e.shown, desktops); });
    const Installed installed = lookUpInstalled(entries);

    std::vector<protocol::AppInfo> apps;
    std::map<std::string, std::pair<std::size_t, bool>> seen;  // key → where, and whether it is the main entry
    auto add = [&](App app) {
        const std::string path = app.path;
        // The position stored is the slot the push below fills, so `apps` must not be sorted or
        // shortened while `seen` is in use.
        auto [at, added] = seen.try_emplace(app.key, apps.size(), app.main);
        if (!added) {
            // A package with several entries is listed once, under the entry named after it.
            if (app.main && !at->second.second) {
                // Takes over the slot without another progress report. Names sort
                // "editor-settings.desktop" before "editor.desktop", so within one folder the side
                // entry of package "editor" comes first and the main one replaces it here.
                apps[at->second.first] = toInfo(std::move(app));
                at->second.second = true;
            }
            return;
        }
        apps.push_back(toInfo(std::move(app)));
        context.progress(protocol::task::apps, path, static_cast<std::int64_t>(apps.size()), 0, false);
    };
    for (const Entry& e : entries) {
        if (cancelled()) break;
        if (std::optional<App> app = describe(e, installed, locales, cancelled)) add(std::move(*app));
    }
    // Skipped when cancelled, as it starts a dpkg-query run over the whole package database.
    if (!cancelled())
        for (App& package : packagesWithoutApplications(installed)) add(std::move(package));
    const std::string home = platform::homeDirectory();
    for (const std::string& folder : {home + "/Applications", home + "/.local/bin"}) {
        std::vector<std::string> names = platform::namesIn(folder).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        for (const std::string& file : names) {
            if (cancelled()) break;
            const std::string path = folder + "/" + file;
            if (!linux::isAppImage(path, file)) continue;
            AppImageName parsed = parseAppImageName(file);
            // The values follow the order of App's fields, so reordering the struct breaks this
            // line. The file name serves as bundleId, and the full path in the key keeps files of
            // the same name in the two folders apart.
            App app{"file:" + path, parsed.name, path, file, parsed.version, "", fileSize(path), false};
            add(std::move(app));
        }
    }
    // Has to come after the last call of `add`, since sorting makes the positions held in `seen`
    // wrong. A cancelled run also ends here and returns its partial list sorted.
    scan::sortBySizeDescending(apps);
    return {std::move(apps)};
}

}  // namespace velarin::system
