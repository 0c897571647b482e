#include "host/platform/junk_locations.h"

#include "host/platform/locations.h"

namespace velarin::platform {
namespace {

std::vector<std::string> under(const std::string& base, std::initializer_list<const char*> rests) {
    std::vector<std::string> paths;
    for (const char* rest : rests) paths.push_back(base + rest);
    return paths;
}

// The folder named "C" beside the temporary folder.
std::string cacheDirBeside(const std::string& tmp) {
    std::size_t end = tmp.find_last_not_of('/');
    if (end == std::string::npos) return "/C";
    std::size_t slash = tmp.rfind('/', end);
    if (slash == std::string::npos) return "C";
    std::string parent = tmp.substr(0, slash);
    return parent + "/C";
}

JunkLocations macosLocations(const std::string& home, const std::string& tmp) {
    const std::string cacheDir = cacheDirBeside(tmp);
    JunkLocations l;
    l.categories = {
        {"userCache", {home + "/Library/Caches"}, true},
        {"userLogs", {home + "/Library/Logs", systemPath("/Library/Logs"), systemPath("/private/var/log")}, true},
        {"systemCache", {cacheDir, systemPath("/Library/Caches")}, true},
        {"temp", {tmp, systemPath("/private/tmp")}, true},
        {"trash", {home + "/.Trash"}, true},
        {"developer",
         under(home, {"/Library/Developer/Xcode/DerivedData", "/Library/Developer/Xcode/iOS DeviceSupport",
                      "/Library/Developer/Xcode/watchOS DeviceSupport", "/Library/Developer/CoreSimulator/Caches",
                      "/.npm/_cacache", "/.gradle/caches", "/.cache", "/.pub-cache/hosted",
                      "/Library/Caches/CocoaPods", "/.cocoapods/repos", "/Library/Caches/Homebrew",
                      "/.cargo/registry/cache"}),
         false},
        {"browsers",
         under(home, {"/Library/Caches/Google/Chrome", "/Library/Caches/Firefox", "/Library/Caches/com.apple.Safari",
                      "/Library/Caches/BraveSoftware", "/Library/Caches/Microsoft Edge",
                      "/Library/Caches/com.operasoftware.Opera",
                      "/Library/Application Support/Google/Chrome/Default/Service Worker/CacheStorage",
                      "/Library/Application Support/Google/Chrome/Default/Code Cache"}),
         false},
        {"crashReports", {home + "/Library/Logs/DiagnosticReports", systemPath("/Library/Logs/DiagnosticReports")}, true},
        {"savedState", {home + "/Library/Saved Application State"}, true},
        {"mail",
         {home + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads", home + "/Library/Mail Downloads"},
         true},
        {"iosBackups", {home + "/Library/Application Support/MobileSync/Backup"}, true},
        {"localization", {}, false},
    };
    l.applicationFolders = {systemPath("/Applications"), home + "/Applications"};
    l.sparedLanguages = {"en", "en-gb", "en-us", "fa", "base", "english"};
    return l;
}

// The freedesktop counterparts. Categories without a true equivalent here (saved window state, mail
// attachments, phone backups, translations inside application bundles) keep no roots, so they are
// reported empty rather than pointed at something that is not what they name.
JunkLocations linuxLocations(const std::string& home, const std::string& tmp) {
    JunkLocations l;
    l.categories = {
        {"userCache", {home + "/.cache"}, true},
        {"userLogs", {systemPath("/var/log")}, true},
        {"systemCache", {systemPath("/var/cache/apt/archives")}, true},
        {"temp", {tmp, systemPath("/var/tmp")}, true},
        {"trash", {home + "/.local/share/Trash/files"}, true},
        {"developer",
         under(home, {"/.npm/_cacache", "/.gradle/caches", "/.cache/pip", "/.cache/go-build", "/.cache/yarn",
                      "/.pub-cache/hosted", "/.cargo/registry/cache"}),
         false},
        {"browsers",
         under(home, {"/.cache/google-chrome", "/.cache/chromium", "/.cache/mozilla/firefox", "/.cache/BraveSoftware",
                      "/.cache/microsoft-edge", "/.cache/opera",
                      "/.config/google-chrome/Default/Service Worker/CacheStorage",
                      "/.config/google-chrome/Default/Code Cache"}),
         false},
        {"crashReports", {systemPath("/var/crash"), systemPath("/var/lib/systemd/coredump")}, true},
        {"savedState", {}, true},
        {"mail", {}, true},
        {"iosBackups", {}, true},
        {"localization", {}, false},
    };
    l.sparedLanguages = {"en", "en-gb", "en-us", "fa", "base", "english"};
    return l;
}

}  // namespace

JunkLocations junkLocations(const std::string& home, const std::string& tmp) {
    return profile() == Profile::MacOS ? macosLocations(home, tmp) : linuxLocations(home, tmp);
}

}  // namespace velarin::platform
