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
#include "host/delete/run_log.h"
#include "host/delete/target.h"
#include "host/scan/duplicates_extents.h"

namespace velarin::deletion {
namespace {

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

}  // namespace

void setComparisonProbeForTests(std::function<void(const std::string& copy)> probe) {
    comparisonProbe() = std::move(probe);
}

std::optional<LinkKind> linkKindNamed(std::string_view name) {
    if (name == "hard") return LinkKind::Hard;
    if (name == "reflink") return LinkKind::Reflink;
    return std::nullopt;
}

namespace {

// One replacement of copies by links. Each copy goes through the same stages: it is the copy scanned; a
// copy of its group to keep is still in place as scanned; the two may share (one file system, and for a
// hard link who may read and write alike); no program writes to either; they are byte for byte the same;
// and the link, made beside it and checked again, takes its name.
class Linking {
public:
    Linking(const std::vector<std::string>& paths, LinkKind kind, const std::vector<CopyGroup>& groups,
            OperationContext& context)
        : paths_(paths), kind_(kind), groups_(groups), context_(context), asked_(paths.begin(), paths.end()) {
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t i = 0; i < groups[g].size(); ++i) byPath_.try_emplace(groups[g][i].path, g, i);
    }

    protocol::LinkAnswer run() {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            if (context_.isCancelled()) {
                stop_.at(paths_, i);
                break;
            }
            context_.progress(protocol::task::link, paths_[i], static_cast<std::int64_t>(i + 1), out_.freed, false);
            if (!linkOne(paths_[i])) {
                stop_.at(paths_, i);
                break;
            }
        }
        out_.failed = std::move(log_.failed);
        out_.error = log_.text();
        out_.cancelled = stop_.stopped;
        out_.notReached = std::move(stop_.notReached);
        context_.progress(protocol::task::link, "", static_cast<std::int64_t>(paths_.size()), out_.freed, true);
        return std::move(out_);
    }

private:
    static constexpr const char* kLeft = " It was left as it was.";

    // A copy asked for, as it is now and as its scan saw it.
    struct Copy {
        Target target;
        const CopyGroup* group;
        const ScannedFile* scanned;
    };
    // The copy kept, open with the copy.
    struct Pair {
        Target kept;
        const ScannedFile* keptScan;
        UniqueFd copyFd, keptFd;
        Attributes copyAttributes;
    };

    // False only when a cancel stopped the comparison: this copy and those after it stay.
    bool linkOne(const std::string& path) {
        std::optional<Copy> copy = copyAsked(path);
        if (!copy) return true;
        bool alreadyOne = false;
        std::optional<Pair> pair = keptFor(*copy, alreadyOne);
        if (!pair) {
            if (alreadyOne) out_.linked.push_back(path);  // nothing to give back: it already is the other copy
            return true;
        }
        if (!maySharePair(path, *copy, *pair)) return true;
        const Comparison comparison = compare(pair->copyFd.get(), pair->keptFd.get(), copy->target.st.st_size, context_, path);
        if (comparison == Comparison::Cancelled) return false;
        if (comparison != Comparison::Same) {
            log_.refuse(path, quoted(path) +
                                  (comparison == Comparison::Different ? " no longer has the same content as " + quoted(pair->kept.path) + "."
                                                                       : " or " + quoted(pair->kept.path) + " could not be read.") +
                                  kLeft);
            return true;
        }
        replace(path, *copy, *pair);
        return true;
    }

    // The copy asked for as `path`, when it is one of the copies scanned and unchanged since.
    std::optional<Copy> copyAsked(const std::string& path) {
        Lookup look = lookUp(path);
        if (look.outcome == Lookup::Outcome::Missing) {
            log_.refuse(path, quoted(path) + " is no longer there.");
            return std::nullopt;
        }
        if (look.outcome == Lookup::Outcome::Refused) {
            log_.refuse(path, look.message);
            return std::nullopt;
        }
        auto found = byPath_.find(path);
        if (found == byPath_.end()) found = byPath_.find(look.target.path);
        if (found == byPath_.end()) {
            log_.refuse(path, quoted(path) + " is not a copy of the duplicates scanned." + kLeft);
            return std::nullopt;
        }
        const CopyGroup& group = groups_[found->second.first];
        const ScannedFile& scanned = group[found->second.second];
        std::optional<std::string> refusal;
        if (!scanned.identity)
            refusal = quoted(path) + " came without the identity its scan saw (device, inode, change time) and cannot be "
                                     "checked; scan again." + kLeft;
        else if (look.target.mountPoint)
            refusal = quoted(path) + " is a mount point." + kLeft;
        else if (std::optional<std::string> difference = differenceFromScan(look.target.st, asScannedNow(scanned)))
            refusal = quoted(path) + " changed since it was scanned (" + *difference + ")." + kLeft;
        if (refusal) {
            log_.refuse(path, *refusal);
            return std::nullopt;
        }
        return Copy{std::move(look.target), &group, &scanned};
    }

    // The copy of its group to keep, still in place as scanned, opened beside the copy: one not asked
    // for first, whatever the order of the group and of the request, since linking to a copy about to be
    // replaced itself would leave this one sharing with nothing; when every copy is asked for, the first.
    std::optional<Pair> keptFor(const Copy& copy, bool& alreadyOne) {
        const std::string path = copy.target.path;
        const CopyGroup& group = *copy.group;
        const ScannedFile* anchor = nullptr;
        for (const ScannedFile& other : group)
            if (asked_.contains(other.path)) {
                anchor = &other;
                break;
            }
        if (anchor == copy.scanned &&
            std::all_of(group.begin(), group.end(), [&](const ScannedFile& f) { return asked_.contains(f.path); })) {
            log_.refuse(path, quoted(path) + " is kept: every copy of its group was asked for, and the others share its data.");
            return std::nullopt;
        }
        std::vector<const ScannedFile*> candidates;
        for (const ScannedFile& other : group)
            if (&other != copy.scanned && other.identity && !asked_.contains(other.path)) candidates.push_back(&other);
        if (anchor != nullptr && anchor != copy.scanned && anchor->identity) candidates.push_back(anchor);
        for (const ScannedFile* candidate : candidates) {
            Lookup look = lookUp(candidate->path);
            if (look.outcome != Lookup::Outcome::Found || look.target.mountPoint ||
                differenceFromScan(look.target.st, asScannedNow(*candidate)))
                continue;
            if (look.target.st.st_dev == copy.target.st.st_dev && look.target.st.st_ino == copy.target.st.st_ino) {
                alreadyOne = true;  // two names of one file
                continue;
            }
            Pair pair{std::move(look.target), candidate, {}, {}, {}};
            pair.copyFd = openChecked(copy.target);
            pair.keptFd = openChecked(pair.kept);
            return pair;
        }
        if (!alreadyOne)
            log_.refuse(path, quoted(path) + " has no other copy of its group still in place as scanned to share." + kLeft);
        return std::nullopt;
    }

    // Whether the copy may become a link to the kept file without changing who may read or write it, and
    // whether there is anything to do; refused in words when not.
    bool maySharePair(const std::string& path, const Copy& copy, Pair& pair) {
        const std::string keptName = quoted(pair.kept.path);
        const struct stat& a = copy.target.st;
        const struct stat& b = pair.kept.st;
        std::optional<std::string> refusal;
        if (b.st_dev != a.st_dev)
            refusal = quoted(path) + " is on another file system than the copy kept, " + keptName +
                      "; a link cannot cross file systems." + kLeft;
        else if (kind_ == LinkKind::Hard &&
                 (b.st_uid != a.st_uid || b.st_gid != a.st_gid || (b.st_mode & 07777) != (a.st_mode & 07777)))
            refusal = quoted(path) + " has another owner or other permissions than the copy kept, " + keptName +
                      "; as a hard link it would take those." + kLeft;
        else if (!pair.copyFd || !pair.keptFd)
            refusal = quoted(path) + " or " + keptName + " could not be opened to compare them." + kLeft;
        if (refusal) {
            log_.refuse(path, *refusal);
            return false;
        }
        // Who may read and write the copy stays as it was: a hard link takes the kept file's access list
        // and extended attributes, so they must be the copy's already; a reflink is given the copy's.
        const std::optional<Attributes> copyAttributes = attributesOf(pair.copyFd.get());
        const std::optional<Attributes> keptAttributes = attributesOf(pair.keptFd.get());
        if (!copyAttributes || !keptAttributes) {
            log_.refuse(path, "The access lists and extended attributes of " + quoted(path) + " or " + keptName +
                                  " could not be read: " + std::strerror(errno) + "." + kLeft);
            return false;
        }
        if (kind_ == LinkKind::Hard && *copyAttributes != *keptAttributes) {
            log_.refuse(path, quoted(path) + " and the copy kept, " + keptName + ", differ in " +
                                  attributeDifference(*copyAttributes, *keptAttributes) +
                                  "; a hard link would change who may read or write it." + kLeft);
            return false;
        }
        pair.copyAttributes = *copyAttributes;
        // Already what a reflink would make: nothing to replace and nothing to give back.
        if (kind_ == LinkKind::Reflink) {
            const std::optional<scan::DataMap> copyMap = scan::dataMapOf(pair.copyFd.get());
            const std::optional<scan::DataMap> keptMap = scan::dataMapOf(pair.keptFd.get());
            if (copyMap && keptMap && scan::shareAllData(*copyMap, *keptMap)) {
                out_.linked.push_back(path);
                return false;
            }
        }
        if (std::optional<std::string> busy = whoWrites(path, pair)) {
            log_.refuse(path, *busy + " " + quoted(path) + " was left as it was.");
            return false;
        }
        return true;
    }

    std::optional<std::string> whoWrites(const std::string& path, const Pair& pair) const {
        for (const auto& [fd, name] : {std::pair(pair.copyFd.get(), quoted(path)), std::pair(pair.keptFd.get(), quoted(pair.kept.path))}) {
            const Writers w = writers(fd);
            if (w == Writers::Some) return name + " is open for writing by a program.";
            if (w == Writers::Unknown) return name + " could not be checked for programs writing to it.";
        }
        return std::nullopt;
    }

    // What the kept file is now against what was compared: a write to it during the comparison could fall
    // in a part already read, and the copy would become content it never had.
    std::optional<std::string> keptChanged(const Pair& pair, const ScannedFile& compared) const {
        struct stat st {};
        if (::fstatat(pair.kept.parent.get(), pair.kept.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return quoted(pair.kept.path) + " is no longer there.";
        if (std::optional<std::string> difference = differenceFromScan(st, compared))
            return quoted(pair.kept.path) + ", the copy kept, changed while it was compared (" + *difference + ").";
        return std::nullopt;
    }

    // The link, made under a temporary name beside the copy, checked again and renamed over it.
    void replace(const std::string& path, const Copy& copy, const Pair& pair) {
        const Target& target = copy.target;
        // `compared`: the kept file as it may be now, its change time moved by our own link.
        ScannedFile compared = asScannedNow(*pair.keptScan);
        if (std::optional<std::string> changed = keptChanged(pair, compared)) {
            log_.refuse(path, *changed + " " + quoted(path) + " was left as it was.");
            return;
        }
        // A random name: one already there is refused (EEXIST), never replaced.
        const std::string temporary = temporaryName();
        std::optional<std::string> failure;
        if (kind_ == LinkKind::Hard) {
            if (!linkOpenFile(pair.keptFd.get(), target.parent.get(), temporary))
                failure = std::string("the link could not be made in its folder: ") + std::strerror(errno);
            struct stat linked {};
            if (!failure && ::fstat(pair.keptFd.get(), &linked) == 0) compared.identity->changedNs = identityOf(linked).changedNs;
        } else {
            failure = cloneOpenFile(pair.keptFd.get(), target, pair.copyAttributes, temporary);
        }
        if (failure) {
            log_.refuse(path, quoted(path) + ": " + *failure + "." + kLeft);
            return;
        }
        // Checked again just before the swap: the copy, the kept file, who writes to either, and what the
        // new name holds.
        struct stat now {};
        struct stat made {};
        std::optional<std::string> late;
        if (::fstatat(target.parent.get(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_ino != target.st.st_ino || now.st_dev != target.st.st_dev ||
            differenceFromScan(now, asScannedNow(*copy.scanned)))
            late = quoted(path) + " changed while it was being replaced.";
        else if (std::optional<std::string> changed = keptChanged(pair, compared))
            late = *changed;
        else if (std::optional<std::string> busy = whoWrites(path, pair))
            late = *busy;
        else if (::fstatat(target.parent.get(), temporary.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
                 !S_ISREG(made.st_mode) || made.st_size != target.st.st_size ||
                 (kind_ == LinkKind::Hard && made.st_ino != pair.kept.st.st_ino))
            late = "The new name beside " + quoted(path) + " does not hold the copy kept.";
        const std::int64_t gives = givenBack(target, pair.copyFd.get());
        if (late || ::renameat(target.parent.get(), temporary.c_str(), target.parent.get(), target.name.c_str()) != 0) {
            const std::string reason = late ? *late : quoted(path) + " could not be replaced: " + std::strerror(errno) + ".";
            ::unlinkat(target.parent.get(), temporary.c_str(), 0);
            log_.refuse(path, reason + (late ? " " + quoted(path) + " was left as it was." : kLeft));
            return;
        }
        out_.freed += gives;
        out_.linked.push_back(path);
        rememberOurChange(pair);
    }

    // What the disk gives back: the copy's blocks, less those another file shares (a copy made as a
    // reflink); nothing while another name holds the copy.
    static std::int64_t givenBack(const Target& target, int copyFd) {
        std::int64_t gives = target.st.st_nlink == 1 ? static_cast<std::int64_t>(target.st.st_blocks) * 512 : 0;
        if (gives > 0)
            if (std::optional<scan::DataMap> map = scan::dataMapOf(copyFd))
                gives = std::max<std::int64_t>(0, gives - static_cast<std::int64_t>(map->sharedBytes));
        return gives;
    }

    // A hard link moves the kept file's change time; that move is ours, not a change since the scan.
    void rememberOurChange(const Pair& pair) {
        struct stat keptNow {};
        if (::fstat(pair.keptFd.get(), &keptNow) != 0) return;
        ScannedFile moved = asScannedNow(*pair.keptScan);
        moved.identity->changedNs = identityOf(keptNow).changedNs;
        if (!differenceFromScan(keptNow, moved))
            ourChanges_[{pair.keptScan->identity->device, pair.keptScan->identity->inode}] = identityOf(keptNow).changedNs;
    }

    ScannedFile asScannedNow(const ScannedFile& file) const {
        ScannedFile adjusted = file;
        if (auto it = ourChanges_.find({file.identity->device, file.identity->inode}); it != ourChanges_.end())
            adjusted.identity->changedNs = it->second;
        return adjusted;
    }

    const std::vector<std::string>& paths_;
    const LinkKind kind_;
    const std::vector<CopyGroup>& groups_;
    OperationContext& context_;
    const std::unordered_set<std::string> asked_;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> byPath_;
    std::unordered_map<IdentityKey, std::int64_t, IdentityKeyHash> ourChanges_;
    protocol::LinkAnswer out_;
    FailureLog log_;
    StopPoint stop_;
};

}  // namespace

protocol::LinkAnswer linkCopies(const std::vector<std::string>& paths, LinkKind kind, const std::vector<CopyGroup>& groups,
                                OperationContext& context) {
    return Linking(paths, kind, groups, context).run();
}

}  // namespace velarin::deletion
