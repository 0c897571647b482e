/*
 * Finds the user's folders, the platform profile and the mounts that hold no stored data. The
 * folder and profile lookups try an environment variable first, then what the system or the build
 * says, so they give an answer even in a bare environment. pseudoFileSystemMounts reads the mount
 * table line by line, asks isPseudoFileSystem about the type and decodes matching mount points
 * with unescapeMountPath.
 */
#include "host/platform/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace velarin::platform {

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fixed size. The strings in `entry` point
    // into this buffer, so it must live until pw_dir has been copied into the result.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry; only `found` tells the two apart.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0')
        return found->pw_dir;
    return "/";
}

std::string temporaryDirectory() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
#if defined(__APPLE__)
    char buffer[1024];
    std::size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
    // confstr counts the closing NUL and returns the size it needs, so a length above the buffer's
    // means the text was cut.
    if (length > 0 && length <= sizeof buffer) return buffer;
#endif
    return "/tmp";
}

Profile profile() {
    const char* name = std::getenv("VELARIN_PROFILE");
    std::string_view chosen = name != nullptr ? name : "";
    // The match is exact: "macOS" or an empty value falls through to the built platform.
    if (chosen == "macos") return Profile::MacOS;
    if (chosen == "linux") return Profile::Linux;
#if defined(__APPLE__)
    return Profile::MacOS;
#else
    return Profile::Linux;
#endif
}

// Mount points in the mount table escape space, tab, newline and backslash as three octal digits.
std::string unescapeMountPath(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // In "My\040Disk" the digits give 0, 4, then 4 * 8 + 0 = 32, a space. A backslash without
        // three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isPseudoFileSystem(std::string_view type) {
    static const std::set<std::string, std::less<>> kPseudoTypes = {
        "proc",     "sysfs",      "devtmpfs", "devpts",  "cgroup",    "cgroup2",   "securityfs",
        "debugfs",  "tracefs",    "configfs", "fusectl", "pstore",    "bpf",       "mqueue",
        "hugetlbfs", "binfmt_misc", "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs", "autofs",
    };
    return kPseudoTypes.contains(type);
}

std::vector<std::string> pseudoFileSystemMounts() {
    std::vector<std::string> mounts;
    std::ifstream table("/proc/self/mounts");
    if (!table) return mounts;
    // Whole trees that are views of the running system rather than stored data.
    mounts = {"/proc", "/sys", "/dev", "/run"};
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Splitting at blanks works because blanks inside a path are still escaped here, so
        // decoding must come after it.
        if (!(fields >> device >> mountPoint >> type)) continue;
        if (isPseudoFileSystem(type)) mounts.push_back(unescapeMountPath(mountPoint));
    }
    return mounts;
}

}  // namespace velarin::platform
