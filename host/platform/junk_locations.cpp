#include "host/platform/junk_locations.h"

#include <algorithm>
#include <cstdlib>

#include "host/platform/locations.h"
#include "host/platform/trash.h"

namespace velarin::platform {
namespace {

std::vector<JunkRoot> under(const std::string& base, std::initializer_list<const char*> rests) {
    std::vector<JunkRoot> roots;
    for (const char* rest : rests) roots.emplace_back(base + rest);
    return roots;
}

std::vector<JunkRoot> underBase(const ChosenBase& base, std::initializer_list<const char*> rests) {
    std::vector<JunkRoot> roots;
    for (const char* rest : rests) roots.emplace_back(base.path + rest, JunkRule::plain, base);
    return roots;
}

std::vector<JunkRoot> joined(std::vector<JunkRoot> first, const std::vector<JunkRoot>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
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
        {"systemCache", {{cacheDir, JunkRule::plain, {"TMPDIR", cacheDir, ""}}, systemPath("/Library/Caches")}, true},
        {"temp", {{tmp, JunkRule::plain, {"TMPDIR", tmp, ""}}, systemPath("/private/tmp")}, true},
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

// The freedesktop counterparts, limited to what is safe to delete while the system runs: rotated logs
// only, temporary files nobody uses, package archives the package manager is not working on.
// Categories without a true equivalent here (saved window state, mail attachments, phone backups) keep
// no roots. Translations are left to the package manager: a file removed from /usr/share/locale comes
// back with the next update and fails the package's own checks meanwhile.
JunkLocations linuxLocations(const std::string& home, const std::string& tmp, const std::string& cache) {
    // The places the environment may move: each is checked before anything in it is listed.
    const ChosenBase cacheBase{"XDG_CACHE_HOME", cache, home + "/.cache"};
    const ChosenBase tmpBase{"TMPDIR", tmp, "/tmp"};
    const char* data = std::getenv("XDG_DATA_HOME");
    const ChosenBase dataBase{"XDG_DATA_HOME", data != nullptr && data[0] == '/' ? data : home + "/.local/share",
                              home + "/.local/share"};
    std::vector<JunkRoot> developer =
        joined(under(home, {"/.npm/_cacache", "/.gradle/caches", "/.pub-cache/hosted", "/.cargo/registry/cache",
                            "/.ccache", "/.yarn/berry/cache"}),
               underBase(cacheBase, {"/pip", "/go-build", "/yarn", "/ccache", "/bazel", "/JetBrains"}));
    std::vector<JunkRoot> browsers = joined(
        under(home, {"/.config/google-chrome/Default/Service Worker/CacheStorage",
                     "/.config/google-chrome/Default/Code Cache", "/.config/chromium/Default/Service Worker/CacheStorage",
                     "/.config/chromium/Default/Code Cache", "/snap/firefox/common/.cache/mozilla/firefox",
                     "/snap/chromium/common/.cache/chromium", "/.var/app/org.mozilla.firefox/cache",
                     "/.var/app/com.google.Chrome/cache", "/.var/app/org.chromium.Chromium/cache",
                     "/.var/app/com.brave.Browser/cache"}),
        underBase(cacheBase, {"/google-chrome", "/chromium", "/mozilla/firefox", "/BraveSoftware", "/microsoft-edge",
                              "/opera", "/vivaldi"}));
    JunkLocations l;
    l.categories = {
        {"userCache", {{cache, JunkRule::plain, cacheBase}}, true},
        {"userLogs",
         {{systemPath("/var/log"), JunkRule::rotatedLogs},
          {home + "/.xsession-errors.old"},
          {home + "/.local/share/xorg", JunkRule::oldFiles}},
         false},
        {"systemCache",
         {{systemPath("/var/cache/apt/archives"), JunkRule::packageArchive},
          {systemPath("/var/cache/apt/archives/partial"), JunkRule::packagePartial},
          {systemPath("/var/cache"), JunkRule::systemCache}},
         true},
        {"temp", {{tmp, JunkRule::idleTemp, tmpBase}, {systemPath("/var/tmp"), JunkRule::idleTemp}}, true},
        {"trash", {{trashItemsFolder(), JunkRule::plain, dataBase}}, true},
        {"developer", std::move(developer), false},
        {"browsers", std::move(browsers), false},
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

JunkLocations junkLocations(const std::string& home, const std::string& tmp, const std::string& cache) {
    return profile() == Profile::MacOS ? macosLocations(home, tmp) : linuxLocations(home, tmp, cache);
}

bool isRebuiltSystemCache(std::string_view name) {
    // Each is rebuilt by its program when missing: the manual page index (man-db), the font cache
    // (fontconfig), the package tool's downloads and metadata (PackageKit). Anything else in /var/cache may
    // be the only copy of something (cracklib's dictionary, pbuilder's base images, dbconfig's backups).
    static constexpr std::string_view kRebuilt[] = {"man", "fontconfig", "PackageKit"};
    return std::find(std::begin(kRebuilt), std::end(kRebuilt), name) != std::end(kRebuilt);
}

std::string userCacheDirectory(const std::string& home) {
    const char* given = std::getenv("XDG_CACHE_HOME");
    if (given != nullptr && given[0] == '/') return given;
    return home + "/.cache";
}

}  // namespace velarin::platform
