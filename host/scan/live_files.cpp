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
#include <charconv>
#include <optional>

#include "host/core/system_root.h"
#include "host/core/unique_fd.h"
#include "host/platform/directory.h"
#include "host/platform/safe_read.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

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

// "08:01 1234" of a /proc/PID/maps line, after the address, permissions and offset fields.
void addMappedFiles(const std::string& text, OpenFiles& files) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::string_view fields[5];
        std::size_t at = 0;
        int n = 0;
        for (; n < 5 && at < line.size(); ++n) {
            at = line.find_first_not_of(' ', at);
            if (at == std::string_view::npos) break;
            std::size_t stop = line.find(' ', at);
            if (stop == std::string_view::npos) stop = line.size();
            fields[n] = line.substr(at, stop - at);
            at = stop;
        }
        if (n < 5) continue;
        const std::string_view dev = fields[3];
        const std::size_t colon = dev.find(':');
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (colon == std::string_view::npos ||
            std::from_chars(dev.data(), dev.data() + colon, major, 16).ec != std::errc() ||
            std::from_chars(dev.data() + colon + 1, dev.data() + dev.size(), minor, 16).ec != std::errc() ||
            std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), inode).ec != std::errc() || inode == 0)
            continue;
        files.add(static_cast<dev_t>(makedev(major, minor)), static_cast<ino_t>(inode));
    }
}

bool lockHeld(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct flock probe {};
#if defined(F_OFD_GETLK)
    // Locks of the open-file kind, which a classic query does not always see.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
    probe = {};
#endif
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

OpenFiles OpenFiles::read(const std::string& proc) {
    OpenFiles files;
    std::optional<std::vector<std::string>> pids = platform::namesIn(proc);
    if (!pids) return files;
    struct stat st {};
    for (const std::string& pid : *pids) {
        if (!allDigits(pid)) continue;
        const std::string base = proc + "/" + pid;
        // stat() follows these links to what the process really holds, wherever it has moved since.
        if (::stat((base + "/cwd").c_str(), &st) == 0) files.add(st.st_dev, st.st_ino);
        const std::string fdFolder = base + "/fd";
        if (std::optional<std::vector<std::string>> fds = platform::namesIn(fdFolder))
            for (const std::string& fd : *fds)
                if (::stat((fdFolder + "/" + fd).c_str(), &st) == 0) files.add(st.st_dev, st.st_ino);
        if (std::optional<std::string> maps = platform::readSmallFile(base + "/maps", 64 << 20))
            addMappedFiles(*maps, files);
    }
    return files;
}

bool packageManagerBusy() {
    for (const char* lock : {"/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock", "/var/cache/apt/archives/lock"})
        if (lockHeld(platform::systemPath(lock))) return true;
    return false;
}

bool isRotatedLogName(std::string_view name) {
    auto endsWith = [name](std::string_view tail) { return name.size() > tail.size() && name.ends_with(tail); };
    for (std::string_view tail : {".gz", ".xz", ".zst", ".bz2", ".old", ".journal~"})
        if (endsWith(tail)) return true;
    if (endsWith(".journal") && name.find('@') != std::string_view::npos) return true;
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && allDigits(name.substr(dot + 1));
}

bool isSessionTempName(std::string_view name) {
    static constexpr std::string_view kSession[] = {".X11-unix", ".ICE-unix", ".XIM-unix", ".font-unix", ".Test-unix",
                                                    "snap-private-tmp"};
    if (std::find(std::begin(kSession), std::end(kSession), name) != std::end(kSession)) return true;
    if (name.starts_with("systemd-private-") || name.ends_with(".lock")) return true;
    return name.starts_with(".X") && name.ends_with("-lock");
}

TempUse lookAtTempItem(const std::string& path, const OpenFiles& open, const std::function<bool()>& cancelled) {
    TempUse use;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {0, true};  // cannot tell: leave it
    use.newest = newestTime(st);
    use.inUse = isSpecial(st) || open.contains(st.st_dev, st.st_ino);
    if (use.inUse || !S_ISDIR(st.st_mode)) return use;
    Walker::Options options;
    options.cancelled = cancelled;
    Walker walker(options);
    const bool walked = walker.walk(path, [&use, &open](WalkEntry& entry) {
        const struct stat* inner = entry.stat();
        if (inner == nullptr) return Walker::Step::Continue;
        use.newest = std::max(use.newest, newestTime(*inner));
        if (isSpecial(*inner) || open.contains(inner->st_dev, inner->st_ino)) {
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
