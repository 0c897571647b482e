#include "host/system/applications.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "host/delete/deleter.h"
#include "host/platform/app_icon.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/text.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"
#include "host/system/linux_applications.h"
#include "host/system/property_list.h"

namespace velarin::system {
namespace {

std::optional<std::string> firstOf(std::optional<std::string> a, std::optional<std::string> b) { return a ? a : b; }

std::string shownPath(const std::string& path, const std::string& home) {
    return path.starts_with(home) ? "~" + path.substr(home.size()) : path;
}

// Letters and digits of any script: bytes of multi-byte UTF-8 characters count as letters, so a word
// never ends in the middle of one.
bool isWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80;
}

}  // namespace

// True when `word` occurs in `text` with no letter or digit right before or right after it: the
// identifier com.example.app is in com.example.app.plist and ABCDE.com.example.app, but not in
// com.example.application, com.example.app2 or xcom.example.app.
bool containsWord(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !isWordByte(text[at - 1])) && (end == text.size() || !isWordByte(text[end]))) return true;
    }
    return false;
}

wire::Value listApps(OperationContext& context) {
    if (platform::profile() == platform::Profile::Linux) return listLinuxApps(context);
    const std::string home = platform::homeDirectory();
    const std::string folders[] = {platform::systemPath("/Applications"), home + "/Applications",
                                   platform::systemPath("/Applications/Utilities")};
    auto cancelled = [&context] { return context.isCancelled(); };
    wire::List apps;
    for (const std::string& folder : folders) {
        std::optional<std::vector<std::string>> entries = platform::namesIn(folder);
        if (!entries) continue;
        for (const std::string& entry : *entries) {
            if (!entry.ends_with(".app")) continue;
            if (cancelled()) break;
            const std::string path = folder + "/" + entry;
            const PropertyList info = PropertyList::readFile(path + "/Contents/Info.plist");
            std::string name = firstOf(info.string("CFBundleDisplayName"), info.string("CFBundleName"))
                                   .value_or(entry.substr(0, entry.size() - 4));
            std::string bundleId = info.string("CFBundleIdentifier").value_or("");
            std::string version =
                firstOf(info.string("CFBundleShortVersionString"), info.string("CFBundleVersion")).value_or("");
            const bool isApple = bundleId.starts_with("com.apple.");
            const std::int64_t size = scan::sizeOf(path, cancelled);
            struct stat st {};
            const std::int64_t modified = ::stat(path.c_str(), &st) == 0 ? scan::modificationTime(st) : 0;
            std::string icon = platform::applicationIcon(path, info.string("CFBundleIconFile"));
            apps.push_back(wire::Map{{"name", std::move(name)},
                                     {"path", path},
                                     {"bundleId", std::move(bundleId)},
                                     {"version", std::move(version)},
                                     {"size", size},
                                     {"isApple", isApple},
                                     {"modified", modified},
                                     {"icon", std::move(icon)}});
            context.progress("apps", path, static_cast<std::int64_t>(apps.size()), 0, false);
        }
    }
    scan::sortBySizeDescending(apps);
    return wire::Map{{"apps", std::move(apps)}};
}

wire::Value appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context) {
    if (platform::profile() == platform::Profile::Linux) return linuxAppLeftovers(bundleId, name, context);
    const std::string home = platform::homeDirectory();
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
    const bool nameLongEnough = platform::characterCount(nm) >= 4;
    std::string last;
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start <= id.size();) {
        std::size_t dot = id.find('.', start);
        std::string piece = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (pieces.size() >= 2) last = pieces.back();
    const bool lastLongEnough = platform::characterCount(last) >= 4;
    // An identifier of one part ("com", "e") or none (".") would match folders of other programs.
    const bool idSpecific = pieces.size() >= 2;

    auto cancelled = [&context] { return context.isCancelled(); };
    wire::List items;
    for (const std::string& folder : folders) {
        std::optional<std::vector<std::string>> entries = platform::namesIn(folder);
        if (!entries) continue;
        for (const std::string& entry : *entries) {
            const std::string e = platform::lowerCased(entry);
            bool strong = (idSpecific && containsWord(e, id)) ||
                          (nameLongEnough && (e == nm || e.starts_with(nm + ".") || e.starts_with(nm + " ") ||
                                              e == nm + ".savedstate"));
            bool weak = !strong && lastLongEnough && e == last && folder.ends_with("Application Support");
            if (!strong && !weak) continue;
            const std::string path = folder + "/" + entry;
            items.push_back(wire::Map{{"path", path},
                                      {"name", shownPath(path, home)},
                                      {"size", scan::sizeOf(path, cancelled)},
                                      {"weak", weak}});
        }
    }
    return wire::Map{{"items", std::move(items)}};
}

wire::Value uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context) {
    if (platform::profile() == platform::Profile::Linux) return uninstallLinuxApp(paths, toTrash, context);
    return deletion::deleteItems(paths, toTrash, true, context);
}

}  // namespace velarin::system
