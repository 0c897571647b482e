/*
 * Lists installed applications, finds what they left in the library folders and removes chosen
 * paths. The public calls hand the work to platformSources(), and listApps then adds each
 * application's file identity to the answer. The macOS functions read each bundle's Info.plist for
 * the listing, while the search for leftovers compares lowercased folder entries with the
 * identifier and the name. A match that is doubtful, or shared with another installed application,
 * is marked weak.
 */
#include "host/system/applications.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/delete/deleter.h"
#include "host/platform/app_icon.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/text.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"
#include "host/system/leftover_names.h"
#include "host/system/linux_applications.h"
#include "host/system/platform_sources.h"
#include "host/system/property_list.h"

namespace velarin::system {
namespace {

// Only absence makes it fall back: a value that is present but empty still wins over the second
// one.
std::optional<std::string> firstOf(std::optional<std::string> a, std::optional<std::string> b) { return a ? a : b; }

// With a home of "/Users/u", "/Users/u/Library/Caches/x" is shown as "~/Library/Caches/x"; paths
// elsewhere are shown whole. This is for display only, as the item keeps its full path.
std::string shownPath(const std::string& path, const std::string& home) {
    return path.starts_with(home) ? "~" + path.substr(home.size()) : path;
}

// A name long enough to stand for one program.
bool nameUsable(const std::string& lowered) { return platform::characterCount(lowered) >= 4; }

// The identifiers and names of the application bundles in the application folders (their Info.plist only).
std::vector<InstalledIdentity> installedBundles() {
    // Identifiers and names are stored lowercased because appLeftovers compares them with
    // lowercased entries.
    std::vector<InstalledIdentity> out;
    for (const std::string& folder : {platform::systemPath("/Applications"), platform::homeDirectory() + "/Applications",
                                      platform::systemPath("/Applications/Utilities")}) {
        for (const std::string& entry : platform::namesIn(folder).value_or(std::vector<std::string>{})) {
            if (!entry.ends_with(".app")) continue;
            const PropertyList info = PropertyList::readFile(folder + "/" + entry + "/Contents/Info.plist");
            InstalledIdentity app;
            if (std::optional<std::string> id = info.string("CFBundleIdentifier")) app.ids.push_back(platform::lowerCased(*id));
            // The bundle's own file name, less the four characters of ".app", is added whatever
            // the Info.plist holds, so each application has at least one name to claim by.
            app.names.push_back(platform::lowerCased(entry.substr(0, entry.size() - 4)));
            for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
                if (std::optional<std::string> n = info.string(key)) app.names.push_back(platform::lowerCased(*n));
            out.push_back(std::move(app));
        }
    }
    return out;
}

}  // namespace

protocol::FileItem leftover(std::string path, std::string shown, std::int64_t size, bool weak) {
    protocol::FileItem item;
    item.path = std::move(path);
    item.name = std::move(shown);
    item.size = size;
    item.weak = weak;
    // The keys say which fields carry a value. Device and times are added below only when lstat
    // succeeds, so zeros are not mistaken for a real identity.
    item.keys = protocol::FileItem::kWeak;
    // What the user is shown is what a removal checks it still is.
    struct stat st {};
    // lstat describes a symbolic link itself and not its target, so the identity belongs to the
    // entry at this very path.
    if (::lstat(item.path.c_str(), &st) == 0) {
        const FileIdentity id = identityOf(st);
        item.device = id.device;
        item.inode = id.inode;
        item.changedNs = id.changedNs;
        item.modifiedNs = id.modifiedNs;
        item.hasIdentity = true;
        item.keys |= protocol::FileItem::kDevice | protocol::FileItem::kTimes;
    }
    return item;
}

// Each application that is a file or folder, as the listing saw it: a removal checks it is still that item.
protocol::ListAppsAnswer withIdentities(protocol::ListAppsAnswer answer) {
    for (protocol::AppInfo& app : answer.apps) {
        struct stat st {};
        // An application whose path is not absolute, or whose file has gone since the listing,
        // stays in the answer without the identity key.
        if (!app.path.starts_with('/') || ::lstat(app.path.c_str(), &st) != 0) continue;
        const FileIdentity id = identityOf(st);
        app.device = id.device;
        app.inode = id.inode;
        app.changedNs = id.changedNs;
        app.modifiedNs = id.modifiedNs;
        app.keys |= protocol::AppInfo::kIdentity;
    }
    return answer;
}

// Identities are added here, after the source has answered, so they are filled in the same way
// whichever source made the list.
protocol::ListAppsAnswer listApps(OperationContext& context) { return withIdentities(platformSources().listApps(context)); }

protocol::AppLeftoversAnswer appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context) {
    return platformSources().appLeftovers(bundleId, name, context);
}

protocol::DeleteAnswer uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                    const deletion::Veto& veto) {
    return platformSources().uninstallApp(paths, toTrash, context, veto);
}

protocol::ListAppsAnswer macos::listApps(OperationContext& context) {
    const std::string home = platform::homeDirectory();
    const std::string folders[] = {platform::systemPath("/Applications"), home + "/Applications",
                                   platform::systemPath("/Applications/Utilities")};
    // Handed to scan::sizeOf as well, so that a cancel can be noticed while a large bundle is
    // being measured.
    auto cancelled = [&context] { return context.isCancelled(); };
    std::vector<protocol::AppInfo> apps;
    for (const std::string& folder : folders) {
        std::optional<std::vector<std::string>> entries = platform::namesIn(folder);
        // A folder whose names cannot be had, such as a missing Applications folder in the home,
        // is passed over and the others are still listed.
        if (!entries) continue;
        for (const std::string& entry : *entries) {
            if (!entry.ends_with(".app")) continue;
            if (cancelled()) break;
            const std::string path = folder + "/" + entry;
            const PropertyList info = PropertyList::readFile(path + "/Contents/Info.plist");
            // The display name comes first, then the bundle name, then the file name: "Editor.app"
            // with neither key is listed as "Editor".
            std::string name = firstOf(info.string("CFBundleDisplayName"), info.string("CFBundleName"))
                                   .value_or(entry.substr(0, entry.size() - 4));
            std::string bundleId = info.string("CFBundleIdentifier").value_or("");
            std::string version =
                firstOf(info.string("CFBundleShortVersionString"), info.string("CFBundleVersion")).value_or("");
            const bool isApple = bundleId.starts_with("com.apple.");
            const std::int64_t size = scan::sizeOf(path, cancelled);
            struct stat st {};
            // stat follows a link, so a linked bundle shows the time of its target; 0 stands for a
            // time that could not be read.
            const std::int64_t modified = ::stat(path.c_str(), &st) == 0 ? scan::modificationTime(st) : 0;
            std::string icon = platform::applicationIcon(path, info.string("CFBundleIconFile"));
            // The path is copied while the other strings are moved, because the progress call
            // below still needs it.
            apps.push_back({std::move(name), path, std::move(bundleId), std::move(version), size, isApple,
                            icon.empty() ? std::nullopt : std::optional(std::move(icon)), modified});
            // The count includes the application just added, so the first report says 1.
            context.progress(protocol::task::apps, path, static_cast<std::int64_t>(apps.size()), 0, false);
        }
    }
    // Sorted once at the end, since the folders are read one after another and sizes come in no
    // order.
    scan::sortBySizeDescending(apps);
    return {std::move(apps)};
}

protocol::AppLeftoversAnswer macos::appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context) {
    const std::string home = platform::homeDirectory();
    // Both the user's own library folders and the system-wide ones are searched; only direct
    // entries of each are compared.
    const std::string folders[] = {
        home + "/Library/Application Support",     home + "/Library/Caches",
        home + "/Library/Preferences",             home + "/Library/Logs",
        home + "/Library/Containers",              home + "/Library/Group Containers",
        home + "/Library/Saved Application State", home + "/Library/HTTPStorages",
        home + "/Library/WebKit",                  home + "/Library/Cookies",
        home + "/Library/LaunchAgents",            platform::systemPath("/Library/LaunchAgents"),
        platform::systemPath("/Library/LaunchDaemons"), platform::systemPath("/Library/Application Support"),
        platform::systemPath("/Library/Caches"),   platform::systemPath("/Library/Preferences"),
    };
    const std::string id = platform::lowerCased(bundleId);
    const std::string nm = platform::lowerCased(name);
    // Short names would match too much: "mail" has four characters and may match by name, "vim"
    // has three and can match by identifier only.
    const bool nameLongEnough = nameUsable(nm);
    const std::vector<std::string> pieces = identifierParts(id);
    // For "org.example.editor" this is "editor", long enough to be looked for alone; for
    // "org.example.app" it is "app", which is too short. An identifier of one part leaves it
    // empty, which rules the weak match out.
    const std::string last = pieces.size() >= 2 ? pieces.back() : "";
    const bool lastLongEnough = platform::characterCount(last) >= 4;
    // An identifier of one part ("com", "e") or none (".") would match folders of other programs.
    const bool idSpecific = pieces.size() >= 2;

    auto cancelled = [&context] { return context.isCancelled(); };
    std::optional<std::vector<InstalledIdentity>> installed;  // read once, when something matched
    protocol::AppLeftoversAnswer answer;
    for (const std::string& folder : folders) {
        std::optional<std::vector<std::string>> entries = platform::namesIn(folder);
        if (!entries) continue;
        for (const std::string& entry : *entries) {
            const std::string e = platform::lowerCased(entry);
            // Either test is enough for a strong match, and each has its own guard, so a vague
            // identifier does not stop a good name from matching.
            bool strong = (idSpecific && namesIdentifier(e, id)) || (nameLongEnough && namesApplication(e, nm));
            // The last part alone is thin evidence: it must equal the whole entry, and counts only
            // in the Application Support folders, where "editor" is then listed as weak.
            bool weak = !strong && lastLongEnough && e == last && folder.ends_with("Application Support");
            if (!strong && !weak) continue;
            // What another installed application also claims is shared: shown, never chosen for removal.
            if (strong) {
                // Reading every bundle's Info.plist is costly, so it waits for the first strong
                // match and is kept for the later ones.
                if (!installed) installed = installedBundles();
                // nameUsable is passed along so that the names of other applications are held to
                // the same four-character minimum as this one's.
                if (claimedByAnother(e, id, *installed, nameUsable)) strong = false, weak = true;
            }
            const std::string path = folder + "/" + entry;
            // The full path goes into the item and the shortened one only into its shown name, so
            // a removal works on the real location.
            answer.items.push_back(leftover(path, shownPath(path, home), scan::sizeOf(path, cancelled), weak));
        }
    }
    return answer;
}

protocol::DeleteAnswer macos::uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                           const deletion::Veto& veto) {
    // Only the paths given are removed: leftovers are not looked up here, so the caller must
    // include those the user chose. The veto is passed on to the deleter unchanged.
    return deletion::deleteItems(paths, toTrash, true, context, {}, veto);
}

}  // namespace velarin::system
