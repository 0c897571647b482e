#include "host/platform/protected_paths.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/platform/locations.h"
#include "host/platform/safe_read.h"

namespace velarin::platform {
namespace {

// The system's own folders, as they stand after the system's links are resolved (the macOS "/var" is
// "/private/var"; a merged-/usr Linux "/bin" is "/usr/bin").
const std::vector<std::string_view>& systemFolders() {
    static const std::vector<std::string_view> kMac = {
        "/System", "/Applications", "/Library", "/Users", "/private", "/usr", "/bin", "/sbin", "/etc", "/var",
        "/tmp", "/cores", "/opt", "/Volumes", "/private/var", "/private/etc", "/private/tmp",
        "/Applications/Utilities", "/Library/Application Support", "/Library/Caches", "/Library/Preferences",
        "/Library/LaunchAgents", "/Library/LaunchDaemons", "/Library/Logs", "/usr/local", "/usr/bin", "/usr/lib",
        "/usr/sbin", "/usr/share", "/private/var/log", "/private/var/db", "/private/var/folders", "/private/var/vm",
    };
    static const std::vector<std::string_view> kLinux = {
        "/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib32", "/lib64", "/libx32", "/media", "/mnt", "/opt",
        "/proc", "/root", "/run", "/sbin", "/snap", "/srv", "/sys", "/tmp", "/usr", "/var", "/lost+found",
        "/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec",
        "/usr/include", "/usr/share", "/usr/src", "/usr/games", "/usr/local", "/usr/local/bin", "/usr/local/sbin",
        "/usr/local/lib", "/usr/local/share", "/usr/local/etc", "/usr/local/include", "/usr/local/src",
        "/var/log", "/var/cache", "/var/lib", "/var/tmp", "/var/spool", "/var/mail", "/var/opt", "/var/backups",
        "/var/local", "/var/run", "/var/lock", "/var/home", "/var/crash", "/var/www", "/var/snap",
        "/var/cache/apt", "/var/cache/apt/archives", "/var/lib/dpkg", "/var/lib/apt",
    };
    return profile() == Profile::MacOS ? kMac : kLinux;
}

// The standard folders inside a home folder that users expect to stay, even when emptied.
const std::vector<std::string_view>& homeFolders() {
    static const std::vector<std::string_view> kMac = {
        "Applications", "Desktop", "Documents", "Downloads", "Library", "Movies", "Music", "Pictures", "Public",
        ".Trash", "Library/Caches", "Library/Logs", "Library/Application Support", "Library/Preferences",
        "Library/Containers",
    };
    static const std::vector<std::string_view> kLinux = {
        "Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos",
        ".cache", ".config", ".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files",
        ".local/share/Trash/info", ".ssh", ".gnupg",
    };
    return profile() == Profile::MacOS ? kMac : kLinux;
}

// The folders the user renamed in the desktop's user-dirs file: lines such as XDG_MUSIC_DIR="$HOME/Tunes".
std::vector<std::string> userDirs(const std::string& home) {
    std::vector<std::string> dirs;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config != nullptr && config[0] == '/' ? config : home + "/.config";
    // The user's to write: a FIFO or a device in its place must not hang or exhaust the host.
    std::istringstream file(readSmallFile(base + "/user-dirs.dirs", 1 << 20).value_or(""));
    std::string line;
    while (std::getline(file, line)) {
        std::size_t eq = line.find('=');
        if (line.starts_with('#') || eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME/")) dirs.push_back(home + value.substr(5));
        else if (value.starts_with('/')) dirs.push_back(value);
    }
    return dirs;
}

// Home folders of every account the system knows.
std::vector<std::string> accountHomes() {
    std::vector<std::string> homes;
    std::ifstream passwd(systemPath("/etc/passwd"));
    std::string line;
    while (std::getline(passwd, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6 && std::getline(fields, field, ':'); ++i) {
            if (i == 5 && field.starts_with('/')) homes.push_back(field);
        }
    }
    return homes;
}

// `path` without doubled or trailing slashes, and its resolved form when it resolves: the protected
// folders are compared with paths that had their system links resolved.
void addBoth(std::set<std::string>& into, const std::string& path) {
    std::string plain;
    for (char c : path)
        if (c != '/' || !plain.ends_with('/')) plain += c;
    while (plain.size() > 1 && plain.ends_with('/')) plain.pop_back();
    into.insert(plain);
    char real[PATH_MAX];
    if (::realpath(plain.c_str(), real) != nullptr) into.insert(real);
}

std::string folded(std::string_view path) {
    std::string out(path);
    // The macOS system volume ignores case: "/users" is "/Users".
    if (profile() == Profile::MacOS)
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

ProtectedPaths::ProtectedPaths(bool guardTemporary) {
    std::set<std::string> guarded = {"/"};
    const std::string root = sysroot();
    if (!root.empty()) addBoth(guarded, root);
    for (std::string_view folder : systemFolders()) {
        addBoth(guarded, std::string(folder));
        if (!root.empty()) addBoth(guarded, root + std::string(folder));
    }
    std::vector<std::string> homes;
    for (const std::string& home : accountHomes()) {
        homes.push_back(home);
        if (!root.empty()) homes.push_back(root + home);
    }
    homes.push_back(homeDirectory());
    for (const std::string& home : homes) {
        if (home == "/" || home.empty()) continue;
        addBoth(guarded, home);
        for (std::string_view sub : homeFolders()) addBoth(guarded, home + "/" + std::string(sub));
    }
    for (const std::string& dir : userDirs(homeDirectory())) addBoth(guarded, dir);
    if (guardTemporary) addBoth(guarded, temporaryDirectory());
    for (const std::string& g : guarded) guarded_.insert(folded(g));
}

bool ProtectedPaths::contains(std::string_view path) const {
    return path.empty() || guarded_.contains(folded(path));
}

}  // namespace velarin::platform
