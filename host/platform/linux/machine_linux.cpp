/*
 * Answers questions about the running Linux machine from files under /proc, /sys and /dev,
 * os-release and a few system calls. Most functions stand alone and replace a failed source with a
 * plainer value, such as the kernel's name for a missing distribution name, or with an empty
 * string or zero. mountedVolumes is the one that combines several helpers: it reads the labels
 * once, walks the mount table, filters out what is not a user's disk, and asks for the name, sizes
 * and removable flag of what remains.
 */
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/machine.h"
#include "host/platform/paths.h"

namespace velarin::platform {
namespace {

// A file that cannot be opened reads as empty, which callers treat as absent. Reading to the end
// of the stream matters for /proc, whose files report a size of zero.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of KEY=VALUE in an os-release file, without its quotes.
std::string osReleaseValue(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The "=" must follow the key directly, so a longer key that merely begins with this one
        // does not match.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes go only as a matching pair, so a lone quote character stays in the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

bool removableDevice(const std::string& device) {
    if (!device.starts_with("/dev/")) return false;
    // A partition has no flag of its own; the disk it belongs to is the folder above it.
    char real[4096];
    const std::string entry = "/sys/class/block/" + lastPathComponent(device);
    if (::realpath(entry.c_str(), real) == nullptr) return false;
    std::string folder = real;
    // For sdb1 the resolved folder ends in sdb/sdb1: the first pass finds no flag there, the
    // second reads it from sdb. A whole disk answers on the first pass.
    for (int level = 0; level < 2; ++level) {
        std::string flag = readText(folder + "/removable");
        if (!flag.empty()) return flag[0] == '1';
        folder = folder.substr(0, folder.rfind('/'));
    }
    return false;
}

}  // namespace

namespace {

// "\x20" and the like, as the device manager writes the bytes of a label that would not do in a file name.
std::string unescapeLabel(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both hex digits are checked first, so std::stoi cannot throw. "My\x20Disk" becomes "My
        // Disk"; an incomplete sequence is copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

}  // namespace

// File system labels by the device that carries them, as the device manager lists them.
std::map<std::string, std::string> labelsByDevice() {
    std::map<std::string, std::string> labels;
    const std::string folder = systemPath("/dev/disk/by-label");
    std::optional<std::vector<std::string>> names = namesIn(folder);
    if (!names) return labels;
    for (const std::string& name : *names) {
        // Each entry is a link named after the label; resolving it gives the device path used as
        // the key. With a null buffer realpath allocates the result, which is freed below.
        char* device = ::realpath((folder + "/" + name).c_str(), nullptr);
        if (device == nullptr) continue;
        labels.emplace(device, unescapeLabel(name));
        std::free(device);
    }
    return labels;
}

// The name people know a volume by: its label, else "" for the system's own disk (shown in the
// user's language), else the folder it is mounted on.
std::string volumeName(const std::string& device, const std::string& mountPoint,
                       const std::map<std::string, std::string>& labels) {
    // Resolved the same way as the keys of `labels`, so a device mounted through a link still
    // finds its label. A source that is not a path, or does not resolve, is looked up as written.
    char* real = device.starts_with("/") ? ::realpath(device.c_str(), nullptr) : nullptr;
    const std::string resolved = real != nullptr ? real : device;
    std::free(real);
    if (auto label = labels.find(resolved); label != labels.end() && !label->second.empty()) return label->second;
    return mountPoint == "/" ? std::string() : lastPathComponent(mountPoint);
}

MemoryCounters readMemory() {
    MemoryCounters m = parseMeminfo(readText("/proc/meminfo"));
    // Only the total has a fallback; the other counters stay as parsed.
    if (m.total == 0) {
        long pages = ::sysconf(_SC_PHYS_PAGES);
        long size = ::sysconf(_SC_PAGE_SIZE);
        // Widened before multiplying, as the product may not fit a 32-bit long.
        if (pages > 0 && size > 0) m.total = static_cast<std::int64_t>(pages) * size;
    }
    return m;
}

std::vector<Volume> mountedVolumes() {
    // File systems that hold no user data, or are the system's own hidden parts.
    static const std::set<std::string, std::less<>> kNotDisks = {"tmpfs", "ramfs", "squashfs", "fuse.portal",
                                                                 "fuse.gvfsd-fuse"};
    std::vector<Volume> volumes;
    const std::map<std::string, std::string> labels = labelsByDevice();
    std::istringstream table(readText("/proc/self/mounts"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        // The table writes blanks inside a path as octal escapes, which is why splitting at blanks
        // above works; the path must be decoded only after the split.
        mountPoint = unescapeMountPath(mountPoint);
        // The type is tested before the calls below, so these mounts are not queried at all.
        if (isPseudoFileSystem(type) || kNotDisks.contains(type)) continue;
        if (mountPoint != "/" && (mountPoint.starts_with("/proc") || mountPoint.starts_with("/sys") ||
                                  mountPoint.starts_with("/dev") || mountPoint.starts_with("/run") ||
                                  mountPoint.starts_with("/boot") || mountPoint.starts_with("/snap")))
            continue;
        struct stat st {};
        if (::stat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // files bound into place
        struct statvfs vfs {};
        if (::statvfs(mountPoint.c_str(), &vfs) != 0) continue;
        Volume v;
        v.path = mountPoint;
        v.name = volumeName(device, mountPoint, labels);
        v.total = static_cast<std::int64_t>(vfs.f_blocks) * static_cast<std::int64_t>(vfs.f_frsize);
        // f_bavail leaves out the blocks reserved for root, so total minus free counts that
        // reserve as used. Both counts are in units of f_frsize: 1000 blocks of 4096 give 4096000
        // bytes.
        v.free = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
        v.removable = removableDevice(device);
        volumes.push_back(std::move(v));
    }
    return volumes;
}

OperatingSystem operatingSystem() {
    std::string release = readText("/etc/os-release");
    // /etc/os-release takes precedence; the copy under /usr/lib serves when it is missing or
    // empty.
    if (release.empty()) release = readText("/usr/lib/os-release");
    OperatingSystem os{osReleaseValue(release, "NAME"), osReleaseValue(release, "VERSION_ID")};
    struct utsname u {};
    if (os.name.empty()) os.name = ::uname(&u) == 0 ? u.sysname : "Linux";
    // Without VERSION_ID the kernel release stands in for the version.
    if (os.version.empty() && ::uname(&u) == 0) os.version = u.release;
    return os;
}

std::string hostName() {
    // Zero-filled and passed one byte short, so the name is terminated even if the call cuts it
    // off.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string userFullName() {
    // The strings in `entry` point into this buffer, so it has to live until the result is copied
    // out.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
    std::string gecos = found->pw_gecos != nullptr ? found->pw_gecos : "";
    // The full name is the part before the first comma: "Full Name,Room 5" gives "Full Name". When
    // that part is empty the login name is used.
    std::string full = gecos.substr(0, gecos.find(','));
    return full.empty() ? std::string(found->pw_name) : full;
}

std::string processorBrand() {
    std::istringstream lines(readText("/proc/cpuinfo"));
    for (std::string line; std::getline(lines, line);) {
        for (std::string_view key : {"model name", "Hardware", "Model", "cpu model"}) {
            if (!line.starts_with(key)) continue;
            std::size_t colon = line.find(':');
            // Only blanks may stand between the key and the colon, so a longer field name that
            // starts with a key is passed over. In "model name\t: X" the first non-blank after the
            // key is the colon, and "X" is returned.
            if (colon == std::string::npos || line.find_first_not_of(" \t", key.size()) != colon) continue;
            std::size_t start = line.find_first_not_of(" \t", colon + 1);
            if (start != std::string::npos) return line.substr(start);
        }
    }
    // Some processors list none of these fields, or leave them empty; the machine type is shown
    // then.
    return architecture();
}

std::string architecture() {
    struct utsname u {};
    return ::uname(&u) == 0 ? u.machine : "";
}

int processorCount() {
    // Counts the processors online now, not those fitted; a failed call counts as one.
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::int64_t uptimeSeconds() {
    struct sysinfo info {};
    return ::sysinfo(&info) == 0 ? static_cast<std::int64_t>(info.uptime) : 0;
}

// A command and its arguments, not its output. The "=" after each column empties its heading, so
// ps prints no header line and every line is a process.
std::vector<std::string> processListing() {
    // "-m" would list threads here; the sort option gives the largest resident memory first.
    return {systemPath("/bin/ps"), "-axo", "pid=,rss=,comm=", "--sort=-rss"};
}


}  // namespace velarin::platform
