#include "host/delete/link_copies.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/core/unique_fd.h"
#include "host/delete/copy_check.h"
#include "host/delete/target.h"
#include "host/scan/duplicates_extents.h"

namespace velarin::deletion {
namespace {

constexpr std::size_t kMessageLimit = 3;
constexpr std::size_t kChunk = std::size_t{1} << 18;

#if defined(O_NOATIME)
constexpr int kNoAccessTime = O_NOATIME;  // comparing must not make the file seem used
#else
constexpr int kNoAccessTime = 0;
#endif

std::string quoted(const std::string& path) { return "“" + shown(path) + "”"; }

// The item of `target`, opened for reading; nothing unless it is still that very file.
UniqueFd openChecked(const Target& target) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::openat(target.parent.get(), target.name.c_str(), flags | kNoAccessTime));
    // Only the owner may ask for no access time.
    if (!fd && errno == EPERM) fd = UniqueFd(::openat(target.parent.get(), target.name.c_str(), flags));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_dev != target.st.st_dev || st.st_ino != target.st.st_ino) return {};
    return fd;
}

enum class Writers { None, Some, Unknown };

// Whether any process of any user has the file open for writing: the kernel grants a read lease only when
// none has. Only the owner (or an administrator) may take one. The lease is given back at once.
Writers writers(int fd) {
#if defined(F_SETLEASE)
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    return errno == EAGAIN ? Writers::Some : Writers::Unknown;
#else
    (void)fd;
    return Writers::Unknown;
#endif
}

bool readAt(int fd, char* into, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

enum class Comparison { Same, Different, Unreadable, Cancelled };

std::function<void(const std::string&)>& comparisonProbe() {
    static std::function<void(const std::string&)> probe;
    return probe;
}

// Byte for byte: the hashes of the scan say "very likely", and a replaced copy cannot be had back.
Comparison compare(int a, int b, std::int64_t size, OperationContext& context, const std::string& path) {
    std::vector<char> left(kChunk), right(kChunk);
    for (std::int64_t at = 0; at < size;) {
        if (context.isCancelled()) return Comparison::Cancelled;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), size - at));
        if (!readAt(a, left.data(), want, at) || !readAt(b, right.data(), want, at)) return Comparison::Unreadable;
        if (std::memcmp(left.data(), right.data(), want) != 0) return Comparison::Different;
        at += static_cast<std::int64_t>(want);
        if (comparisonProbe()) comparisonProbe()(path);
    }
    char extra = 0;
    if (::pread(a, &extra, 1, size) != 0 || ::pread(b, &extra, 1, size) != 0) return Comparison::Different;
    return Comparison::Same;
}

std::string temporaryName() {
    static thread_local std::mt19937_64 random(std::random_device{}());
    char name[48];
    std::snprintf(name, sizeof name, ".velarin-link-%016llx", static_cast<unsigned long long>(random()));
    return name;
}

// A second name for the open file `from`, `name` in `folder`. By the open file, not by its path, so that a
// kept copy swapped after its check cannot be what the copy becomes.
bool linkOpenFile(int from, int folder, const std::string& name) {
#if defined(__linux__)
    if (::linkat(from, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    // Without the right to link by descriptor, the descriptor's own entry in /proc names the same file.
    const std::string self = "/proc/self/fd/" + std::to_string(from);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)from, (void)folder, (void)name;
    errno = ENOTSUP;
    return false;
#endif
}

// A file of its own under `name` in the copy's folder, sharing the kept file's blocks, with the copy's
// owner, permissions, extended attributes (its access list among them: not the folder's default one the
// new file was given) and times; `attributes` are the copy's.
std::optional<std::string> cloneOpenFile(int from, const Target& copy, const Attributes& attributes,
                                         const std::string& name) {
    UniqueFd fd(::openat(copy.parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::string("the copy could not be made in its folder: ") + std::strerror(errno);
    auto fail = [&](std::string message) {
        ::unlinkat(copy.parent.get(), name.c_str(), 0);
        return std::optional<std::string>(std::move(message));
    };
#if defined(__linux__) && defined(FICLONE)
    if (::ioctl(fd.get(), FICLONE, from) != 0) {
        const int error = errno;
        if (error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == EXDEV)
            return fail("its file system cannot share data between files (reflinks); hard links may be used instead");
        return fail(std::string("the data could not be shared: ") + std::strerror(error));
    }
#else
    (void)from;
    return fail("sharing data between files (reflinks) is not available here");
#endif
    struct stat made {};
    ::fstat(fd.get(), &made);
    // The owner first: a change of owner drops set-id bits and file capabilities, which follow.
    if ((made.st_uid != copy.st.st_uid || made.st_gid != copy.st.st_gid) &&
        ::fchown(fd.get(), copy.st.st_uid, copy.st.st_gid) != 0)
        return fail(std::string("its owner could not be kept: ") + std::strerror(errno));
    if (std::optional<std::string> lost = setAttributes(fd.get(), attributes)) return fail(*lost);
    // After the access list, whose mask entry the permissions' group part sets: the copy's agree.
    const struct timespec times[2] = {copy.st.st_atim, copy.st.st_mtim};
    if (::fchmod(fd.get(), copy.st.st_mode & 07777) != 0 || ::futimens(fd.get(), times) != 0)
        return fail(std::string("its permissions or times could not be kept: ") + std::strerror(errno));
    std::optional<Attributes> now = attributesOf(fd.get());
    if (::fstat(fd.get(), &made) != 0 || made.st_uid != copy.st.st_uid || made.st_gid != copy.st.st_gid ||
        (made.st_mode & 07777) != (copy.st.st_mode & 07777) || !now || *now != attributes)
        return fail("its owner, permissions, access list or extended attributes could not all be kept");
    // On disk before its name is: a crash must not leave an empty file where the copy was.
    if (::fsync(fd.get()) != 0) return fail(std::string("the new file could not be written: ") + std::strerror(errno));
    return std::nullopt;
}

// The attributes two files do not have alike, the first few, in words.
std::string attributeDifference(const Attributes& a, const Attributes& b) {
    std::vector<std::string> names;
    for (const auto& [name, value] : a)
        if (auto it = b.find(name); it == b.end() || it->second != value) names.push_back(name);
    for (const auto& [name, value] : b)
        if (!a.contains(name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        const std::string shown =
            names[i] == "system.posix_acl_access" ? "their access list" : "the extended attribute " + names[i];
        out += (out.empty() ? "" : ", ") + shown;
    }
    if (names.size() > 3) out += ", …";
    return out;
}

struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.first) * 31 + std::hash<std::int64_t>()(p.second);
    }
};

}  // namespace

void setComparisonProbeForTests(std::function<void(const std::string& copy)> probe) {
    comparisonProbe() = std::move(probe);
}

std::optional<LinkKind> linkKindNamed(std::string_view name) {
    if (name == "hard") return LinkKind::Hard;
    if (name == "reflink") return LinkKind::Reflink;
    return std::nullopt;
}

LinkOutcome linkCopies(const std::vector<std::string>& paths, LinkKind kind, const std::vector<CopyGroup>& groups,
                       OperationContext& context) {
    LinkOutcome out;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> byPath;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t i = 0; i < groups[g].size(); ++i) byPath.try_emplace(groups[g][i].path, g, i);
    const std::unordered_set<std::string> asked(paths.begin(), paths.end());
    // A hard link moves the kept file's change time; those moves are ours, not a change since the scan.
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::int64_t, PairHash> ourChanges;
    std::vector<std::string> errors;
    auto refuse = [&](const std::string& path, const std::string& message) {
        out.failed.push_back(path);
        if (errors.size() < kMessageLimit) errors.push_back(message);
    };
    auto asScannedNow = [&](const ScannedFile& file) {
        ScannedFile adjusted = file;
        if (auto it = ourChanges.find({file.identity->device, file.identity->inode}); it != ourChanges.end())
            adjusted.identity->changedNs = it->second;
        return adjusted;
    };

    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (context.isCancelled()) {
            out.cancelled = true;
            out.notReached.assign(paths.begin() + static_cast<std::ptrdiff_t>(i), paths.end());
            break;
        }
        context.progress("link", path, static_cast<std::int64_t>(i + 1), out.freed, false);
        const std::string left = " It was left as it was.";
        Lookup copy = lookUp(path);
        if (copy.outcome == Lookup::Outcome::Missing) {
            refuse(path, quoted(path) + " is no longer there.");
            continue;
        }
        if (copy.outcome == Lookup::Outcome::Refused) {
            refuse(path, copy.message);
            continue;
        }
        const Target& target = copy.target;
        auto found = byPath.find(path);
        if (found == byPath.end()) found = byPath.find(target.path);
        if (found == byPath.end()) {
            refuse(path, quoted(path) + " is not a copy of the duplicates scanned." + left);
            continue;
        }
        const CopyGroup& group = groups[found->second.first];
        const ScannedFile& scanned = group[found->second.second];
        if (!scanned.identity) {
            refuse(path, quoted(path) + " came without the identity its scan saw (device, inode, change time) and "
                                        "cannot be checked; scan again." + left);
            continue;
        }
        if (target.mountPoint) {
            refuse(path, quoted(path) + " is a mount point." + left);
            continue;
        }
        if (std::optional<std::string> difference = differenceFromScan(target.st, asScannedNow(scanned))) {
            refuse(path, quoted(path) + " changed since it was scanned (" + *difference + ")." + left);
            continue;
        }

        // The copy to keep: one not asked for, in place as scanned; when every copy is asked for, the first.
        const ScannedFile* anchor = nullptr;
        for (const ScannedFile& other : group)
            if (asked.contains(other.path)) {
                anchor = &other;
                break;
            }
        if (anchor == &scanned && std::all_of(group.begin(), group.end(), [&](const ScannedFile& f) {
                return asked.contains(f.path);
            })) {
            refuse(path, quoted(path) + " is kept: every copy of its group was asked for, and the others share its data.");
            continue;
        }
        std::optional<Target> kept;
        const ScannedFile* keptScan = nullptr;
        bool alreadyOne = false;
        // A copy not asked for first, whatever the order of the group and of the request: linking to a
        // copy about to be replaced itself would leave this one sharing with nothing.
        std::vector<const ScannedFile*> candidates;
        for (const ScannedFile& other : group)
            if (&other != &scanned && other.identity && !asked.contains(other.path)) candidates.push_back(&other);
        if (anchor != nullptr && anchor != &scanned && anchor->identity) candidates.push_back(anchor);
        for (const ScannedFile* candidate : candidates) {
            const ScannedFile& other = *candidate;
            Lookup look = lookUp(other.path);
            if (look.outcome != Lookup::Outcome::Found || look.target.mountPoint ||
                differenceFromScan(look.target.st, asScannedNow(other)))
                continue;
            if (look.target.st.st_dev == target.st.st_dev && look.target.st.st_ino == target.st.st_ino) {
                alreadyOne = true;  // two names of one file
                continue;
            }
            kept = std::move(look.target);
            keptScan = &other;
            break;
        }
        if (!kept && alreadyOne) {
            out.linked.push_back(path);  // nothing to give back: it already is the other copy
            continue;
        }
        if (!kept) {
            refuse(path, quoted(path) + " has no other copy of its group still in place as scanned to share." + left);
            continue;
        }
        const std::string keptName = quoted(kept->path);
        if (kept->st.st_dev != target.st.st_dev) {
            refuse(path, quoted(path) + " is on another file system than the copy kept, " + keptName +
                             "; a link cannot cross file systems." + left);
            continue;
        }
        if (kind == LinkKind::Hard && (kept->st.st_uid != target.st.st_uid || kept->st.st_gid != target.st.st_gid ||
                                       (kept->st.st_mode & 07777) != (target.st.st_mode & 07777))) {
            refuse(path, quoted(path) + " has another owner or other permissions than the copy kept, " + keptName +
                             "; as a hard link it would take those." + left);
            continue;
        }
        UniqueFd copyFd = openChecked(target);
        UniqueFd keptFd = openChecked(*kept);
        if (!copyFd || !keptFd) {
            refuse(path, quoted(path) + " or " + keptName + " could not be opened to compare them." + left);
            continue;
        }
        auto whoWrites = [&]() -> std::optional<std::string> {
            for (const auto& [fd, name] : {std::pair(copyFd.get(), quoted(path)), std::pair(keptFd.get(), keptName)}) {
                const Writers w = writers(fd);
                if (w == Writers::Some) return name + " is open for writing by a program.";
                if (w == Writers::Unknown) return name + " could not be checked for programs writing to it.";
            }
            return std::nullopt;
        };
        // Who may read and write the copy stays as it was: a hard link takes the kept file's access list
        // and extended attributes, so they must be the copy's already; a reflink is given the copy's.
        const std::optional<Attributes> copyAttributes = attributesOf(copyFd.get());
        const std::optional<Attributes> keptAttributes = attributesOf(keptFd.get());
        if (!copyAttributes || !keptAttributes) {
            refuse(path, "The access lists and extended attributes of " + quoted(path) + " or " + keptName +
                             " could not be read: " + std::strerror(errno) + "." + left);
            continue;
        }
        if (kind == LinkKind::Hard && *copyAttributes != *keptAttributes) {
            refuse(path, quoted(path) + " and the copy kept, " + keptName + ", differ in " +
                             attributeDifference(*copyAttributes, *keptAttributes) +
                             "; a hard link would change who may read or write it." + left);
            continue;
        }
        // Already what a reflink would make: nothing to replace and nothing to give back.
        if (kind == LinkKind::Reflink) {
            const std::optional<scan::DataMap> copyMap = scan::dataMapOf(copyFd.get());
            const std::optional<scan::DataMap> keptMap = scan::dataMapOf(keptFd.get());
            if (copyMap && keptMap && scan::shareAllData(*copyMap, *keptMap)) {
                out.linked.push_back(path);
                continue;
            }
        }
        if (std::optional<std::string> busy = whoWrites()) {
            refuse(path, *busy + " " + quoted(path) + " was left as it was.");
            continue;
        }
        const Comparison comparison = compare(copyFd.get(), keptFd.get(), target.st.st_size, context, path);
        if (comparison == Comparison::Cancelled) {
            out.cancelled = true;
            out.notReached.assign(paths.begin() + static_cast<std::ptrdiff_t>(i), paths.end());
            break;
        }
        if (comparison != Comparison::Same) {
            refuse(path, quoted(path) +
                             (comparison == Comparison::Different ? " no longer has the same content as " + keptName + "."
                                                                  : " or " + keptName + " could not be read.") +
                             left);
            continue;
        }

        // The kept copy as compared: a write to it during the comparison could fall in a part already
        // read, and the copy would become content it never had. `keptChangedNs`: the change time the
        // kept file may have now, moved by our own link.
        ScannedFile keptAsScanned = asScannedNow(*keptScan);
        auto keptChanged = [&]() -> std::optional<std::string> {
            struct stat st {};
            if (::fstatat(kept->parent.get(), kept->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return keptName + " is no longer there.";
            if (std::optional<std::string> difference = differenceFromScan(st, keptAsScanned))
                return keptName + ", the copy kept, changed while it was compared (" + *difference + ").";
            return std::nullopt;
        };
        if (std::optional<std::string> changed = keptChanged()) {
            refuse(path, *changed + " " + quoted(path) + " was left as it was.");
            continue;
        }

        // The replacement, under a temporary name beside the copy.
        // A random name: one already there is refused (EEXIST), never replaced.
        const std::string temporary = temporaryName();
        std::optional<std::string> failure;
        if (kind == LinkKind::Hard) {
            if (!linkOpenFile(keptFd.get(), target.parent.get(), temporary))
                failure = std::string("the link could not be made in its folder: ") + std::strerror(errno);
            struct stat linked {};
            if (!failure && ::fstat(keptFd.get(), &linked) == 0) keptAsScanned.identity->changedNs = identityOf(linked).changedNs;
        } else {
            failure = cloneOpenFile(keptFd.get(), target, *copyAttributes, temporary);
        }
        if (failure) {
            refuse(path, quoted(path) + ": " + *failure + "." + left);
            continue;
        }
        // Checked again just before the swap: the copy, who writes to either, and what the new name holds.
        struct stat now {};
        struct stat made {};
        std::optional<std::string> late;
        if (::fstatat(target.parent.get(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_ino != target.st.st_ino || now.st_dev != target.st.st_dev ||
            differenceFromScan(now, asScannedNow(scanned)))
            late = quoted(path) + " changed while it was being replaced.";
        else if (std::optional<std::string> changed = keptChanged())
            late = *changed;
        else if (std::optional<std::string> busy = whoWrites())
            late = *busy;
        else if (::fstatat(target.parent.get(), temporary.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
                 !S_ISREG(made.st_mode) || made.st_size != target.st.st_size ||
                 (kind == LinkKind::Hard && made.st_ino != kept->st.st_ino))
            late = "The new name beside " + quoted(path) + " does not hold the copy kept.";
        // What the disk gives back: the copy's blocks, less those another file shares (a copy made as a
        // reflink); nothing while another name holds the copy.
        std::int64_t gives = target.st.st_nlink == 1 ? static_cast<std::int64_t>(target.st.st_blocks) * 512 : 0;
        if (gives > 0)
            if (std::optional<scan::DataMap> map = scan::dataMapOf(copyFd.get()))
                gives = std::max<std::int64_t>(0, gives - static_cast<std::int64_t>(map->sharedBytes));
        if (late || ::renameat(target.parent.get(), temporary.c_str(), target.parent.get(), target.name.c_str()) != 0) {
            const std::string reason = late ? *late : quoted(path) + " could not be replaced: " + std::strerror(errno) + ".";
            ::unlinkat(target.parent.get(), temporary.c_str(), 0);
            refuse(path, reason + (late ? " " + quoted(path) + " was left as it was." : left));
            continue;
        }
        out.freed += gives;
        out.linked.push_back(path);
        struct stat keptNow {};
        if (::fstat(keptFd.get(), &keptNow) == 0 && !differenceFromScan(keptNow, [&] {
                ScannedFile moved = asScannedNow(*keptScan);
                moved.identity->changedNs = identityOf(keptNow).changedNs;
                return moved;
            }()))
            ourChanges[{keptScan->identity->device, keptScan->identity->inode}] = identityOf(keptNow).changedNs;
    }

    for (const std::string& e : errors) out.error += (out.error.empty() ? "" : "\n") + e;
    context.progress("link", "", static_cast<std::int64_t>(paths.size()), out.freed, true);
    return out;
}

}  // namespace velarin::deletion
