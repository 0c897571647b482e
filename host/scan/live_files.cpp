#include "host/scan/live_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>

#include "host/core/system_root.h"
#include "host/core/unique_fd.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/safe_read.h"
#include "host/scan/scan_report.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

constexpr std::size_t kTableLimit = 64 << 20;

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The newest of the times that say someone used the entry lately.
std::int64_t newestTime(const struct stat& st) {
#if defined(__APPLE__)
    const auto m = st.st_mtimespec.tv_sec, c = st.st_ctimespec.tv_sec, a = st.st_atimespec.tv_sec;
#else
    const auto m = st.st_mtim.tv_sec, c = st.st_ctim.tv_sec, a = st.st_atim.tv_sec;
#endif
    std::int64_t newest = std::max<std::int64_t>(m, c);
    if (!S_ISDIR(st.st_mode)) newest = std::max<std::int64_t>(newest, a);
    return newest;
}

bool isSpecial(const struct stat& st) { return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode); }

// Splits `line` at runs of spaces and tabs.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        std::size_t stop = line.find_first_of(" \t", at);
        if (stop == std::string_view::npos) stop = line.size();
        out.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return out;
}

template <typename F>
void eachLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

// "08:01" (hexadecimal major and minor) and an inode, as the kernel's tables write a file's identity.
std::optional<std::pair<dev_t, ino_t>> identity(std::string_view dev, std::string_view inode) {
    const std::size_t colon = dev.find(':');
    unsigned major = 0, minor = 0;
    unsigned long long number = 0;
    if (colon == std::string_view::npos ||
        std::from_chars(dev.data(), dev.data() + colon, major, 16).ec != std::errc() ||
        std::from_chars(dev.data() + colon + 1, dev.data() + dev.size(), minor, 16).ec != std::errc() ||
        std::from_chars(inode.data(), inode.data() + inode.size(), number).ec != std::errc() || number == 0)
        return std::nullopt;
    return std::pair(static_cast<dev_t>(makedev(major, minor)), static_cast<ino_t>(number));
}

// "address perms offset 08:01 1234 path" lines of /proc/PID/maps.
void addMappedFiles(std::string_view text, OpenFiles& files) {
    eachLine(text, [&files](std::string_view line) {
        const std::vector<std::string_view> f = fields(line);
        if (f.size() < 5) return;
        if (auto id = identity(f[3], f[4])) files.add(id->first, id->second);
    });
}

// Kernel threads hold no files of their own, and a zombie holds none any more. Field 3 of
// /proc/PID/stat is the state, field 9 the flags; the name before them is in parentheses and may hold
// anything, so the fields are counted from its closing parenthesis.
bool holdsNothing(const std::string& base) {
    std::optional<std::string> stat = platform::readSmallFile(base + "/stat", 1 << 16);
    if (!stat) return false;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return false;
    const std::vector<std::string_view> f = fields(std::string_view(*stat).substr(close + 1));
    if (f.size() < 7) return false;
    if (f[0] == "Z" || f[0] == "X") return true;
    unsigned long flags = 0;
    constexpr unsigned long kKernelThread = 0x00200000;
    return std::from_chars(f[6].data(), f[6].data() + f[6].size(), flags).ec == std::errc() &&
           (flags & kKernelThread) != 0;
}

bool gone(const std::string& base) {
    struct stat st {};
    return ::lstat(base.c_str(), &st) != 0 && errno == ENOENT;
}

// A file the system names by path (a loop device's backing file, a swap file): by identity when it can
// be looked at, else by the path itself.
void addNamedFile(std::string path, OpenFiles& files) {
    if (path.empty() || path.ends_with(" (deleted)")) return;  // no longer reachable by any name
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) files.add(st.st_dev, st.st_ino);
    else if (errno != ENOENT) files.addHeldPath(std::move(path));
}

enum class Lease : std::uint8_t { Free, Held, Unknown };

// Whether any process at all, of any user, has the regular file open or mapped: the kernel grants a
// write lease only to a file nobody else has open. Only the owner (or an administrator) may take one;
// for anyone else the answer is unknown. The lease is given back at once.
Lease leaseState(int folderFd, const char* name) {
#if defined(O_NOATIME)
    constexpr int kNoAccessTime = O_NOATIME;  // the look must not make the file seem used
#else
    constexpr int kNoAccessTime = 0;
#endif
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | kNoAccessTime));
    if (!fd) return Lease::Unknown;
#if defined(F_SETLEASE)
    // Closing the only descriptor of the open file gives the lease back.
    if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) return Lease::Free;
    return errno == EAGAIN ? Lease::Held : Lease::Unknown;
#else
    return Lease::Unknown;
#endif
}

bool folderReadable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

bool OpenFiles::heldByPath(std::string_view path) const {
    return std::any_of(heldPaths_.begin(), heldPaths_.end(), [path](const std::string& held) {
        return held == path || (held.size() > path.size() && held.starts_with(path) && held[path.size()] == '/');
    });
}

OpenFiles OpenFiles::read(const SystemTables& tables) {
    OpenFiles files;
    std::optional<std::vector<std::string>> pids = platform::namesIn(tables.proc);
    if (!pids) {
        files.addOpaqueProcess();  // no process table at all: nothing can be called idle
        return files;
    }
    // Reads what one process holds; false when some of it could not be read.
    auto readProcess = [&files](const std::string& base) {
        struct stat st {};
        bool whole = true;
        // stat() follows these links to what the process really holds, wherever it has moved since.
        if (::stat((base + "/cwd").c_str(), &st) == 0) files.add(st.st_dev, st.st_ino);
        else whole = errno == ENOENT;
        const std::string fdFolder = base + "/fd";
        if (std::optional<std::vector<std::string>> fds = platform::namesIn(fdFolder)) {
            for (const std::string& fd : *fds)
                if (::stat((fdFolder + "/" + fd).c_str(), &st) == 0) files.add(st.st_dev, st.st_ino);
        } else {
            whole = false;
        }
        if (std::optional<std::string> maps = platform::readSmallFile(base + "/maps", kTableLimit))
            addMappedFiles(*maps, files);
        else
            whole = false;
        return whole;
    };
    std::vector<std::string> unread;
    for (const std::string& pid : *pids) {
        if (!allDigits(pid)) continue;
        const std::string base = tables.proc + "/" + pid;
        if (!readProcess(base)) unread.push_back(base);
    }
    // A process that was starting or ending while it was read is read once more: gone or a zombie by
    // now, it holds nothing. One that stays unreadable may hold anything.
    for (const std::string& base : unread)
        if (!gone(base) && !holdsNothing(base) && !readProcess(base) && !gone(base)) files.addOpaqueProcess();
    // Loop devices keep their backing file open in the kernel, where no process table shows it.
    if (std::optional<std::vector<std::string>> blocks = platform::namesIn(tables.sys + "/block"))
        for (const std::string& block : *blocks) {
            if (!block.starts_with("loop")) continue;
            std::optional<std::string> backing =
                platform::readSmallFile(tables.sys + "/block/" + block + "/loop/backing_file", 1 << 16);
            if (!backing) continue;
            while (!backing->empty() && backing->back() == '\n') backing->pop_back();
            addNamedFile(std::move(*backing), files);
        }
    // Leases and NFS delegations: "1: LEASE  ACTIVE  WRITE 1234 08:01:131099 0 EOF", a waiter's line with
    // "->" before its kind.
    if (std::optional<std::string> locks = platform::readSmallFile(tables.proc + "/locks", kTableLimit)) {
        files.setLeasesKnown();
        eachLine(*locks, [&files](std::string_view line) {
            std::vector<std::string_view> f = fields(line);
            if (f.size() > 1 && f[1] == "->") f.erase(f.begin() + 1);
            if (f.size() < 6 || (f[1] != "LEASE" && f[1] != "DELEG")) return;
            const std::size_t last = f[5].rfind(':');
            if (last == std::string_view::npos) return;
            if (auto id = identity(f[5].substr(0, last), f[5].substr(last + 1))) files.addLeased(id->second);
        });
    }
    // Swap files, likewise: "Filename Type Size Used Priority", names escaped as in the mount table.
    if (std::optional<std::string> swaps = platform::readSmallFile(tables.proc + "/swaps", kTableLimit)) {
        bool header = true;
        eachLine(*swaps, [&](std::string_view line) {
            if (std::exchange(header, false)) return;
            const std::vector<std::string_view> f = fields(line);
            if (f.size() >= 2 && f[1] == "file") addNamedFile(platform::unescapeMountPath(std::string(f[0])), files);
        });
    }
    return files;
}

PackageManager packageManagerState(const SystemTables& tables) {
    std::set<std::pair<dev_t, ino_t>> locks;
    for (const char* lock : {"/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock", "/var/cache/apt/archives/lock",
                             "/var/lib/apt/lists/lock"}) {
        struct stat st {};
        if (::lstat(platform::systemPath(lock).c_str(), &st) == 0) locks.insert({st.st_dev, st.st_ino});
        else if (errno != ENOENT) return PackageManager::Unknown;
    }
    if (locks.empty()) return PackageManager::Idle;
    std::optional<std::string> table = platform::readSmallFile(tables.proc + "/locks", kTableLimit);
    if (!table) return PackageManager::Unknown;
    bool busy = false;
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:131099 0 EOF"; a waiter's line has "->" after the number.
    eachLine(*table, [&](std::string_view line) {
        for (std::string_view f : fields(line)) {
            const std::size_t last = f.rfind(':');
            if (last == std::string_view::npos || f.find(':') == last) continue;
            if (auto id = identity(f.substr(0, last), f.substr(last + 1)); id && locks.contains(*id)) busy = true;
        }
    });
    return busy ? PackageManager::Busy : PackageManager::Idle;
}

bool isRotatedLogName(std::string_view name) {
    auto endsWith = [name](std::string_view tail) { return name.size() > tail.size() && name.ends_with(tail); };
    for (std::string_view tail : {".gz", ".xz", ".zst", ".bz2", ".old", ".journal~"})
        if (endsWith(tail)) return true;
    if (endsWith(".journal") && name.find('@') != std::string_view::npos) return true;
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && allDigits(name.substr(dot + 1));
}

bool rotationEvident(int folderFd, std::string_view name) {
    auto endsWith = [name](std::string_view tail) { return name.size() > tail.size() && name.ends_with(tail); };
    for (std::string_view tail : {".gz", ".xz", ".zst", ".bz2"})
        if (endsWith(tail)) return true;
    std::string live;
    if (endsWith(".old")) {
        live = name.substr(0, name.size() - 4);
    } else if (endsWith(".journal~")) {
        live = name.substr(0, name.size() - 1);
    } else if (const std::size_t at = name.find('@'); endsWith(".journal") && at != std::string_view::npos && at > 0) {
        live = std::string(name.substr(0, at)) + ".journal";
    } else if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 &&
                                                        allDigits(name.substr(dot + 1))) {
        live = name.substr(0, dot);
    }
    struct stat st {};
    return !live.empty() && ::fstatat(folderFd, live.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool isSessionTempName(std::string_view name) {
    static constexpr std::string_view kSession[] = {".X11-unix", ".ICE-unix", ".XIM-unix", ".font-unix", ".Test-unix",
                                                    "snap-private-tmp"};
    if (std::find(std::begin(kSession), std::end(kSession), name) != std::end(kSession)) return true;
    if (name.starts_with("systemd-private-") || name.ends_with(".lock")) return true;
    return name.starts_with(".X") && name.ends_with("-lock");
}

bool isMountPoint(const std::string& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return false;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    // A bind mount of the same file system keeps the device number; only the mount flag tells.
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    struct stat parent {};
    return ::stat((path + "/..").c_str(), &parent) != 0 || parent.st_dev != st.st_dev;
}

namespace {

// Whether the entry at `p` (attributes `s`) is in use; `folderFd` and `name` reach it without a path
// lookup (AT_FDCWD and `p` do too). The first folder that cannot be read goes to `unreadable`.
bool heldEntry(const OpenFiles& open, const std::string& p, int folderFd, const char* name, const struct stat& s,
               std::string& unreadable) {
    if (isSpecial(s) || open.contains(s.st_dev, s.st_ino) || open.leased(s.st_ino) || open.heldByPath(p)) return true;
    if (S_ISDIR(s.st_mode)) {
        if (!folderReadable(p)) {
            unreadable = p;
            return true;
        }
        return isMountPoint(p, s);
    }
    // Files of processes that could not be looked into: only the kernel can tell whether they are open.
    // Without the lock table, the open that asks could break a lease nobody has seen.
    return open.opaqueProcesses() > 0 && S_ISREG(s.st_mode) && (!open.leasesKnown() || leaseState(folderFd, name) != Lease::Free);
}

}  // namespace

ItemLook lookAndMeasure(const std::string& path, const struct stat& own, const OpenFiles& open, int folderFd,
                        const char* name) {
    ItemLook look;
    look.use.newest = newestTime(own);
    const bool byName = folderFd >= 0 && name != nullptr;
    look.use.inUse = heldEntry(open, path, byName ? folderFd : AT_FDCWD, byName ? name : path.c_str(), own, look.use.unreadable);
    if (S_ISREG(own.st_mode)) look.size = allocatedBytes(own);
    return look;
}

ItemUse lookAtItem(const std::string& path, const OpenFiles& open, const std::function<bool()>& cancelled) {
    ItemUse use;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {0, true};  // cannot tell: leave it
    use.newest = newestTime(st);
    auto held = [&](const std::string& p, int folderFd, const char* name, const struct stat& s) {
        return heldEntry(open, p, folderFd, name, s, use.unreadable);
    };
    use.inUse = held(path, AT_FDCWD, path.c_str(), st);
    if (use.inUse || !S_ISDIR(st.st_mode)) return use;
    Walker::Options options;
    options.cancelled = cancelled;
    Walker walker(options);
    const bool root = ::geteuid() == 0;
    use.lockedInside = !root && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
    const bool walked = walker.walk(path, [&use, &held, root](WalkEntry& entry) {
        const struct stat* inner = entry.stat();
        if (inner == nullptr) return Walker::Step::Continue;  // gone meanwhile
        use.newest = std::max(use.newest, newestTime(*inner));
        if (!root && !use.lockedInside && S_ISDIR(inner->st_mode) &&
            ::faccessat(AT_FDCWD, entry.path().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            use.lockedInside = true;
        const std::string name(entry.name());
        if (held(entry.path(), entry.folderFd(), name.c_str(), *inner)) {
            use.inUse = true;
            return Walker::Step::Stop;
        }
        return Walker::Step::Continue;
    });
    // A folder that could not be looked through, or a look cut short, may hold anything.
    if (!walked || walker.wasCancelled()) use.inUse = true;
    return use;
}

}  // namespace velarin::scan
