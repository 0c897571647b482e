#include "host/delete/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/scan/duplicates_extents.h"

namespace velarin::deletion {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How many folders of the current branch stay open; deeper trees reopen a parent through ".." (checked
// against the device and inode it had), so descriptors stay bounded however deep the tree.
constexpr std::size_t kOpenLevels = 48;

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

struct Level {
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // its name in the folder above
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// Every entry of the open folder `fd`, listed whole before anything in it changes.
bool listEntries(int fd, std::vector<Entry>& out) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") out.push_back({std::string(name), d->d_type});
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

// Depth-first, iterative walk below one folder. The visitor sees every entry that is not a folder
// (`file`), every folder after its contents (`leave`, with the folder above it open), the mount points it
// does not enter, and the failures it meets. False when it stopped early.
template <class Visitor>
bool descend(int parentFd, const std::string& name, Visitor& visitor, const std::function<bool()>& cancelled) {
    std::vector<Level> levels;
    {
        UniqueFd top(::openat(parentFd, name.c_str(), kFolderFlags));
        struct stat st {};
        if (!top || ::fstat(top.get(), &st) != 0) {
            visitor.failure(errno);
            return false;
        }
        Level level{std::move(top), st.st_dev, st.st_ino, name, {}, 0};
        if (!listEntries(level.fd.get(), level.entries)) visitor.failure(errno);
        levels.push_back(std::move(level));
    }
    while (!levels.empty()) {
        Level& here = levels.back();
        if (here.next == here.entries.size()) {
            if (levels.size() == 1) break;
            std::string left = std::move(here.name);
            UniqueFd child = std::move(here.fd);
            levels.pop_back();
            Level& above = levels.back();
            if (!above.fd) {
                // Reopened from below; it must be the very folder we came down through.
                UniqueFd reopened(::openat(child.get(), "..", kFolderFlags));
                struct stat st {};
                if (!reopened || ::fstat(reopened.get(), &st) != 0 || st.st_dev != above.device ||
                    st.st_ino != above.inode) {
                    visitor.failure(ESTALE);
                    return false;
                }
                above.fd = std::move(reopened);
            }
            child.reset();
            visitor.leave(above.fd.get(), left);
            continue;
        }
        const std::size_t index = here.next++;
        if (cancelled && cancelled()) return false;
        const Entry& entry = here.entries[index];
        bool folder = entry.type == DT_DIR;
        if (entry.type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(here.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folder) {
            visitor.file(here.fd.get(), entry.name);
            continue;
        }
        UniqueFd fd(::openat(here.fd.get(), entry.name.c_str(), kFolderFlags));
        if (!fd) {
            // Swapped for a link or a file since the listing: handled as what it is now, never entered.
            if (errno == ELOOP || errno == ENOTDIR) visitor.file(here.fd.get(), entry.name);
            else if (errno != ENOENT) visitor.failure(errno);
            continue;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            visitor.failure(errno);
            continue;
        }
        if (isMountRoot(fd.get(), st, here.device)) {
            std::string relative;
            for (std::size_t i = 1; i < levels.size(); ++i) relative += levels[i].name + "/";
            visitor.mount(relative + entry.name);
            continue;
        }
        Level next{std::move(fd), st.st_dev, st.st_ino, entry.name, {}, 0};
        if (!listEntries(next.fd.get(), next.entries)) visitor.failure(errno);
        levels.push_back(std::move(next));
        if (levels.size() > kOpenLevels) levels[levels.size() - kOpenLevels - 1].fd.reset();
    }
    return true;
}

struct Remover {
    RemovalOutcome outcome;
    void note(int error) {
        if (outcome.error == 0 && error != 0 && error != ENOENT) outcome.error = error;
    }
    void file(int dirFd, const std::string& name) {
        if (::unlinkat(dirFd, name.c_str(), 0) != 0) note(errno);
    }
    void leave(int parentFd, const std::string& name) {
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) note(errno);
    }
    void mount(const std::string& relative) {
        if (outcome.mountPoint.empty()) outcome.mountPoint = relative;
        note(EBUSY);
    }
    void failure(int error) { note(error); }
};

struct Measure {
    std::int64_t bytes = 0;
    std::string mountPoint;
    // On a file system where files may share their data (reflinks), what another file shares stays on
    // the disk when this one goes: only the rest is given back.
    bool mayShare = false;
    struct Links {
        nlink_t count = 0;
        nlink_t seen = 0;
        std::int64_t blocks = 0;
    };
    std::map<std::pair<dev_t, ino_t>, Links> shared;

    // Space on disk: a folder's own blocks always go with it; anything else's only once its last link
    // goes, so a file with several links is set aside until all of them are known.
    void add(const struct stat& st) {
        const std::int64_t blocks = static_cast<std::int64_t>(st.st_blocks) * 512;
        if (S_ISDIR(st.st_mode) || st.st_nlink <= 1) {
            bytes += blocks;
            return;
        }
        Links& links = shared[{st.st_dev, st.st_ino}];
        links.count = st.st_nlink;
        links.blocks = blocks;
        ++links.seen;
    }
    void file(int dirFd, const std::string& name) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (mayShare && S_ISREG(st.st_mode) && st.st_blocks > 0) st.st_blocks -= sharedBlocks(dirFd, name, st);
        add(st);
    }
    // The 512-byte blocks of the regular file `name` that the file system marks shared with another file.
    static blkcnt_t sharedBlocks(int dirFd, const std::string& name, const struct stat& st) {
        UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat now {};
        if (!fd || ::fstat(fd.get(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return 0;
        std::optional<scan::DataMap> map = scan::dataMapOf(fd.get());
        if (!map) return 0;
        return std::min<blkcnt_t>(st.st_blocks, static_cast<blkcnt_t>(map->sharedBytes / 512));
    }
    void leave(int parentFd, const std::string& name) { file(parentFd, name); }
    void mount(const std::string& relative) {
        if (mountPoint.empty()) mountPoint = relative;
    }
    void failure(int) {}
    std::int64_t total() const {
        std::int64_t sum = bytes;
        for (const auto& [key, links] : shared)
            if (links.seen >= links.count) sum += links.blocks;
        return sum;
    }
};

}  // namespace

bool isMountRoot(int fd, const struct stat& st, dev_t parentDevice) {
    if (st.st_dev != parentDevice) return true;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    // A bind mount of the same file system keeps the device number; only the mount flag tells.
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)fd;
#endif
    return false;
}

RemovalOutcome removeTree(int parentFd, const std::string& name, bool removeSelf,
                          const std::function<bool()>& cancelled) {
    Remover remover;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        remover.note(errno);
        return remover.outcome;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (removeSelf) remover.file(parentFd, name);
        return remover.outcome;
    }
    if (!descend(parentFd, name, remover, cancelled)) {
        remover.outcome.cancelled = cancelled && cancelled();
        if (remover.outcome.cancelled) return remover.outcome;
    }
    if (removeSelf) {
        const int before = remover.outcome.error;
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && before == 0) remover.note(errno);
    }
    return remover.outcome;
}

Measurement measure(int parentFd, const std::string& name, const std::function<bool()>& cancelled) {
    Measure measure;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    measure.mayShare = scan::mayShareData(parentFd);
    if (S_ISDIR(st.st_mode)) {
        descend(parentFd, name, measure, cancelled);
        measure.add(st);
    } else {
        measure.file(parentFd, name);
    }
    return {measure.total(), std::move(measure.mountPoint)};
}

}  // namespace velarin::deletion
