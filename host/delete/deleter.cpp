#include "host/delete/deleter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/delete/copy_check.h"
#include "host/delete/privileged_removal.h"
#include "host/delete/target.h"
#include "host/delete/tree.h"
#include "host/platform/locations.h"
#include "host/platform/protected_paths.h"
#include "host/platform/trash.h"
#include "host/scan/walker.h"

namespace velarin::deletion {
namespace {

constexpr std::size_t kMessageLimit = 3;

bool present(int parentFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

std::string holdsMount(const Target& target, const std::string& mountPoint) {
    return "“" + shown(target.path) + "” holds the mount point “" + shown(target.path + "/" + mountPoint) +
           "”, another file system, which is not deleted.";
}

std::string removalFailure(const Target& target, const RemovalOutcome& outcome) {
    if (!outcome.mountPoint.empty()) return holdsMount(target, outcome.mountPoint);
    if (outcome.error == 0 && outcome.cancelled) return {};
    return "“" + shown(target.path) + "” could not be removed: " + std::strerror(outcome.error != 0 ? outcome.error : EIO);
}

// The duplicate groups of one deletion, indexed once: looking up a path's group costs the same for the
// last of forty thousand groups as for the first.
class CopyIndex {
public:
    struct Entry {
        const ScannedFile* file;
        std::size_t group;
    };

    CopyIndex(const std::vector<CopyGroup>& groups, const std::vector<std::string>& requested) : groups_(groups) {
        survivors_.assign(groups.size(), nullptr);
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const ScannedFile& f : groups[g]) {
                byPath_.try_emplace(f.path, Entry{&f, g});
                if (f.identity) byIdentity_.try_emplace(std::pair(f.identity->device, f.identity->inode), Entry{&f, g});
            }
        if (!groups.empty()) requested_.insert(requested.begin(), requested.end());
    }

    // The scanned file `target` is, by the path asked for, its resolved path, or the file itself (a
    // second name of a scanned copy is that copy); none for a file of no group.
    std::optional<Entry> find(const std::string& asked, const Target& target) const {
        if (byPath_.empty()) return std::nullopt;
        for (const std::string* path : {&asked, &target.path})
            if (auto it = byPath_.find(*path); it != byPath_.end()) return it->second;
        const FileIdentity now = identityOf(target.st);
        if (auto it = byIdentity_.find(std::pair(now.device, now.inode)); it != byIdentity_.end()) return it->second;
        return std::nullopt;
    }

    // Why the file of `entry` at `target` must stay: changed since its scan, or the last copy of its group
    // still in place as scanned.
    std::optional<std::string> refusal(const Target& target, const Entry& entry) {
        const std::string quoted = "“" + shown(target.path) + "”";
        if (!entry.file->identity)
            return quoted + " came without the identity its scan saw (device, inode, change time) and cannot be "
                            "checked; scan again. It was not deleted.";
        if (std::optional<std::string> difference = differenceFromScan(target.st, *entry.file))
            return quoted + " changed since it was scanned (" + *difference + ") and was not deleted.";
        const ScannedFile*& survivor = survivors_[entry.group];
        if (survivor != nullptr && survivor != entry.file && standsBeside(*survivor, target)) return std::nullopt;
        // A copy that is not itself to be deleted is tried first and remembered, so that deleting all but
        // one copy of a large group checks that one copy again, not every copy.
        const CopyGroup& group = groups_[entry.group];
        for (bool toBeDeleted : {false, true})
            for (const ScannedFile& other : group) {
                if (&other == entry.file || &other == survivor || requested_.contains(other.path) != toBeDeleted)
                    continue;
                if (standsBeside(other, target)) {
                    survivor = &other;
                    return std::nullopt;
                }
            }
        return quoted + " is the last copy of its group still in place as scanned and was not deleted.";
    }

private:
    // True when `copy` is still in place as scanned, and is not the file `target` under another name.
    static bool standsBeside(const ScannedFile& copy, const Target& target) {
        Lookup found = lookUp(copy.path);
        return found.outcome == Lookup::Outcome::Found && copy.identity && !differenceFromScan(found.target.st, copy) &&
               (found.target.st.st_dev != target.st.st_dev || found.target.st.st_ino != target.st.st_ino);
    }

    struct PairHash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
            return std::hash<std::int64_t>()(p.first) * 31 + std::hash<std::int64_t>()(p.second);
        }
    };

    const std::vector<CopyGroup>& groups_;
    std::unordered_map<std::string, Entry> byPath_;
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, Entry, PairHash> byIdentity_;
    std::unordered_set<std::string> requested_;
    std::vector<const ScannedFile*> survivors_;  // per group, the copy last found in place
};

struct Pending {
    std::string requested;
    Target target;
    std::int64_t size = 0;
};

}  // namespace

void deleteContents(const std::string& folder, const std::function<bool()>& cancelled) {
    Lookup lookup = lookUp(folder);
    if (lookup.outcome != Lookup::Outcome::Found || !S_ISDIR(lookup.target.st.st_mode)) return;
    removeTree(lookup.target.parent.get(), lookup.target.name, false, cancelled);
}

protocol::DeleteAnswer deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                                   OperationContext& context, const std::vector<CopyGroup>& groups, const Veto& veto) {
    std::function<bool()> cancelled = [&context] { return context.isCancelled(); };
    // What is measured after a removal is measured whole, a cancel or not: "freed" is only ever true.
    const std::function<bool()> whole;
    const platform::ProtectedPaths protectedPaths;
    CopyIndex copies(groups, paths);
    std::int64_t freed = 0;
    std::int64_t inTrashBytes = 0;
    std::vector<std::string> failed;
    std::vector<std::string> inTrash;
    // Left where they were by a cancel: not reached, or cut short inside.
    std::vector<std::string> notReached;
    bool stopped = false;
    std::vector<std::string> adminRemoved;
    std::vector<std::string> adminRefused;
    std::vector<std::string> errors;
    std::size_t pathMessages = 0;
    std::vector<Pending> pending;
    // The Trash's items folder, by identity: a removed item of it leaves a record to drop.
    std::optional<std::pair<dev_t, ino_t>> trashFolder;
    bool trashLooked = false;
    auto inTrashFolder = [&](const Target& target) {
        if (!trashLooked) {
            trashLooked = true;
            struct stat st {};
            if (std::optional<UniqueFd> items = platform::openTrashItems(false); items && ::fstat(items->get(), &st) == 0)
                trashFolder = std::pair(st.st_dev, st.st_ino);
        }
        struct stat st {};
        return trashFolder && ::fstat(target.parent.get(), &st) == 0 && std::pair(st.st_dev, st.st_ino) == *trashFolder;
    };
    auto refuse = [&](const std::string& path, const std::string& message) {
        failed.push_back(path);
        if (pathMessages < kMessageLimit) {
            errors.push_back(message);
            ++pathMessages;
        }
    };

    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const auto position = static_cast<std::int64_t>(i + 1);
        if (cancelled()) {
            stopped = true;
            for (std::size_t j = i; j < paths.size(); ++j) notReached.push_back(paths[j]);
            break;
        }
        Lookup lookup = lookUp(path);
        if (lookup.outcome == Lookup::Outcome::Missing) continue;
        if (lookup.outcome == Lookup::Outcome::Refused) {
            refuse(path, lookup.message);
            context.progress("delete", path, position, freed, false);
            continue;
        }
        Target& target = lookup.target;
        std::optional<std::string> refusal;
        if (protectedPaths.contains(target.path))
            refusal = "“" + shown(target.path) + "” is a system or home folder and is never deleted.";
        else if (target.mountPoint)
            refusal = "“" + shown(target.path) + "” is a mount point and is never deleted.";
        if (!refusal && !groups.empty()) {
            // A deletion among duplicates deletes scanned copies only: a folder holding copies would take
            // every copy in it along, past the last-copy check.
            std::optional<CopyIndex::Entry> scanned = copies.find(path, target);
            refusal = scanned ? copies.refusal(target, *scanned)
                              : "“" + shown(target.path) + "” is not one of the copies scanned and was not deleted.";
        }
        const int parent = target.parent.get();
        const Measurement measured = refusal ? Measurement{} : measure(parent, target.name, cancelled);
        if (!refusal && cancelled()) {
            // Measured only in part: nothing of it is removed, so "freed" stays true.
            stopped = true;
            for (std::size_t j = i; j < paths.size(); ++j) notReached.push_back(paths[j]);
            break;
        }
        bool crossesMount = !measured.mountPoint.empty();
        // By way of the Trash, the other file system would go along with the folder: it stays untouched.
        if (!refusal && toTrash && crossesMount) refusal = holdsMount(target, measured.mountPoint);
        if (!refusal && veto) {
            refusal = veto(path, target);
            if (cancelled()) {
                // The check was cut short, so it proves nothing either way: the item is left as it is.
                stopped = true;
                for (std::size_t j = i; j < paths.size(); ++j) notReached.push_back(paths[j]);
                break;
            }
        }
        if (refusal) {
            refuse(path, *refusal);
            context.progress("delete", path, position, freed, false);
            continue;
        }

        const bool isDir = S_ISDIR(target.st.st_mode);
        std::optional<std::string> failure;
        std::int64_t stillInTrash = 0;
        bool cutShort = false;
        auto removeForGood = [&] {
            RemovalOutcome outcome = removeTree(parent, target.name, true, cancelled);
            crossesMount = crossesMount || !outcome.mountPoint.empty();
            cutShort = outcome.cancelled;
            if (present(parent, target.name)) failure = removalFailure(target, outcome);
        };
        if (!toTrash) {
            removeForGood();
        } else {
            platform::TrashMove move = platform::moveToTrash(parent, target.name, target.path);
            if (move.ok) {
                // The item passes through the Trash and is then deleted from it.
                removeTree(move.folder.get(), move.name, true, cancelled);
                if (present(move.folder.get(), move.name)) {
                    stillInTrash = measure(move.folder.get(), move.name, whole).freeable;
                    inTrash.push_back(path);
                    inTrashBytes += stillInTrash;
                } else {
                    platform::forgetTrashed(move);
                }
            } else if (move.otherVolume) {
                // The user's own item, which the Trash cannot take: removed with the user's rights.
                removeForGood();
            } else {
                failure = move.error;
                if (isDir && present(parent, target.name)) removeTree(parent, target.name, true, cancelled);
            }
        }
        const bool remains = present(parent, target.name);
        if (failure && failure->empty()) failure.reset();
        if (failure && remains && pathMessages < kMessageLimit) {
            errors.push_back(*failure);
            ++pathMessages;
        }
        if (!remains && inTrashFolder(target)) platform::forgetTrashed(target.name);
        const std::int64_t after = remains ? measure(parent, target.name, whole).freeable : 0;
        freed += std::max<std::int64_t>(0, measured.freeable - after - stillInTrash);
        if (remains && cutShort && !failure) {
            // The cancel came inside it: what was not removed yet stays, and so does everything after it.
            stopped = true;
            context.progress("delete", path, position, freed, false);
            for (std::size_t j = i; j < paths.size(); ++j) notReached.push_back(paths[j]);
            break;
        }
        if (remains) {
            // What another file system holds inside is left alone, with administrator rights too.
            if (allowAdmin && !crossesMount) pending.push_back({path, std::move(target), after});
            else failed.push_back(path);
        }
        context.progress("delete", path, position, freed, false);
    }

    // Nothing privileged runs after a cancel: what resisted the user's rights stays, as failed.
    if (stopped || (!pending.empty() && cancelled())) {
        stopped = true;
        for (const Pending& p : pending) failed.push_back(p.requested);
        pending.clear();
    }
    const bool retried = !pending.empty();
    if (!pending.empty()) {
        // The privileged step looks each one up again and removes only the very item checked here.
        std::vector<PrivilegedTarget> targets;
        for (const Pending& p : pending) {
            struct stat folder {};
            ::fstat(p.target.parent.get(), &folder);
            targets.push_back({p.target.path, {p.target.st.st_dev, p.target.st.st_ino}, {folder.st_dev, folder.st_ino}});
        }
        PrivilegedRetry retry = removeWithAdministratorRights(targets, cancelled);
        if (retry.error && !retry.error->empty()) errors.push_back(*retry.error);
        std::size_t retryMessages = 0;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const Pending& p = pending[k];
            const PrivilegedOutcome& outcome = retry.outcomes[k];
            const bool remains = present(p.target.parent.get(), p.target.name);
            using Kind = PrivilegedOutcome::Kind;
            if (outcome.kind == Kind::Refused) adminRefused.push_back(p.requested);
            if (!outcome.reason.empty() && retryMessages < kMessageLimit) {
                errors.push_back(outcome.reason);
                ++retryMessages;
            }
            if (outcome.kind == Kind::Removed && !remains) {
                freed += p.size;
                adminRemoved.push_back(p.requested);
                if (inTrashFolder(p.target)) platform::forgetTrashed(p.target.name);
            } else if (outcome.kind == Kind::Gone && !remains) {
                // Someone else's doing: neither freed by us nor left behind.
            } else if ((outcome.kind == Kind::Stopped || outcome.kind == Kind::NotReached) && cancelled()) {
                stopped = true;
                notReached.push_back(p.requested);
            } else {
                failed.push_back(p.requested);
            }
        }
    }

    std::string error;
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    context.progress("delete", "", static_cast<std::int64_t>(paths.size()), freed, true);
    protocol::DeleteAnswer answer;
    answer.freed = freed;
    answer.failed = std::move(failed);
    answer.inTrash = std::move(inTrash);
    answer.inTrashBytes = inTrashBytes;
    answer.error = std::move(error);
    // Said only when it happened, so that an ordinary answer keeps its shape.
    if (stopped) {
        answer.cancelled = true;
        answer.notReached = std::move(notReached);
        answer.keys |= protocol::DeleteAnswer::kCancelled;
    }
    if (retried) {
        answer.adminRemoved = std::move(adminRemoved);
        answer.adminRefused = std::move(adminRefused);
        answer.keys |= protocol::DeleteAnswer::kAdmin;
    }
    return answer;
}

protocol::DeleteAnswer emptyTrash(OperationContext& context) {
    const std::string trash = platform::trashItemsFolder();
    std::vector<std::string> names;
    std::optional<UniqueFd> folder = platform::openTrashItems(false);
    if (!folder && (errno == ELOOP || errno == ENOTDIR)) {
        // Emptying a Trash folder that is a link would empty whatever it points to.
        context.progress("delete", "", 0, 0, true);
        protocol::DeleteAnswer refused;
        refused.error = "“" + trash + "” is a symbolic link, not the Trash; nothing was deleted.";
        return refused;
    }
    if (folder) {
        int copy = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
        if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
            while (const dirent* d = ::readdir(dir)) {
                std::string_view name = d->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
            }
            ::closedir(dir);
        } else if (copy >= 0) {
            ::close(copy);
        }
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(trash + "/" + name);
    // The deletion drops the record of each item it removed; an item that stays keeps its record.
    return deleteItems(paths, false, false, context);
}

}  // namespace velarin::deletion
