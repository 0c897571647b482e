#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where each kind of Linux application lives, shared by the listing and the uninstaller.
namespace velarin::system::linux {

enum class Kind { UserEntry, AppImage, Package, FlatpakUser, FlatpakSystem, Snap };

std::string userApplications();        // $XDG_DATA_HOME/applications
std::string userFlatpak();             // $XDG_DATA_HOME/flatpak
std::string systemFlatpak();           // /var/lib/flatpak
std::string flatpakApps(Kind kind);    // the "app" folder of that installation

// What uninstalling `path` means, judged by where it is, as the listing names applications; nothing for
// a path the listing never gives (another folder, a name that is not plain, a malformed id).
struct Classified {
    Kind kind;
    std::string name;  // the file name, flatpak id or snap name
};
std::optional<Classified> classify(const std::string& path);

// An installed Debian package that has no application entry is listed under the path "dpkg:NAME"; the
// name of such a path (not checked here), or nothing for any other path.
inline constexpr std::string_view kPackagePathPrefix = "dpkg:";
inline std::optional<std::string> packageOfPath(const std::string& path) {
    if (!path.starts_with(kPackagePathPrefix)) return std::nullopt;
    return path.substr(kPackagePathPrefix.size());
}

// True for a regular file (not a link) named *.AppImage, or carrying the AppImage mark in its header.
bool isAppImage(const std::string& path, const std::string& fileName);

// `path` as the package database knows it: without the system root.
std::string outsideSystemRoot(const std::string& path);

}  // namespace velarin::system::linux
