/*
 * Ties Linux applications to the places they live in: it builds the folder paths, recognises
 * AppImage files and turns a path back into the kind of application it stands for. classify
 * compares the parent folder, as exact text, with the results of the same path helpers the listing
 * uses, so the two must change together. System folders go through platform::systemPath, and
 * outsideSystemRoot takes the root off again for the package database.
 */
#include "host/system/linux_app_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/platform/desktop_entry.h"
#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/system/linux_packages.h"

namespace velarin::system::linux {

std::string userApplications() { return platform::xdgFolder("XDG_DATA_HOME", "/.local/share") + "/applications"; }
std::string userFlatpak() { return platform::xdgFolder("XDG_DATA_HOME", "/.local/share") + "/flatpak"; }
std::string systemFlatpak() { return platform::systemPath("/var/lib/flatpak"); }
std::string flatpakApps(Kind kind) { return (kind == Kind::FlatpakUser ? userFlatpak() : systemFlatpak()) + "/app"; }

bool isAppImage(const std::string& path, const std::string& fileName) {
    // O_NOFOLLOW makes opening a link fail, and O_NONBLOCK keeps a FIFO without a writer from
    // blocking the scan. The type is then taken from the open descriptor, so it describes the same
    // file the header is read from.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[11] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A file shorter than the 11 header bytes carries no mark but may still pass by its name. The
    // literal is split because "\x7fELF" would pull the E into the hex escape.
    const bool marked = regular && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                        std::memcmp(head, "\x7f" "ELF", 4) == 0 && head[8] == 'A' && head[9] == 'I' &&
                        (head[10] == 1 || head[10] == 2);
    ::close(fd);
    std::string lower;
    for (char c : fileName) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return regular && (marked || (lower.ends_with(".appimage") && lower.size() > 9));
}

std::string outsideSystemRoot(const std::string& path) {
    const std::string root = platform::sysroot();
    // The slash in the comparison keeps root "/r" from cutting into "/rest/x", while "/r/usr/x"
    // becomes "/usr/x".
    return !root.empty() && path.starts_with(root + "/") ? path.substr(root.size()) : path;
}

std::optional<Classified> classify(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    const std::string parent = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || parent.ends_with('/')) return std::nullopt;
    const std::string home = platform::homeDirectory();
    const bool desktopFile = name.ends_with(".desktop") && name.size() > 8;
    if (parent == userApplications() && desktopFile) return Classified{Kind::UserEntry, name};
    if (parent == home + "/Applications" || parent == home + "/.local/bin") return Classified{Kind::AppImage, name};
    if (parent == flatpakApps(Kind::FlatpakUser) && isFlatpakId(name)) return Classified{Kind::FlatpakUser, name};
    if (parent == flatpakApps(Kind::FlatpakSystem) && isFlatpakId(name)) return Classified{Kind::FlatpakSystem, name};
    if (parent == platform::systemPath("/snap") && isSnapName(name)) return Classified{Kind::Snap, name};
    if ((parent == platform::systemPath("/usr/share/applications") ||
         parent == platform::systemPath("/usr/local/share/applications")) && desktopFile)
        return Classified{Kind::Package, name};
    return std::nullopt;
}

}  // namespace velarin::system::linux
