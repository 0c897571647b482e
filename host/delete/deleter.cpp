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
#include "host/delete/folder_check.h"
#include "host/delete/privileged_removal.h"
#include "host/delete/run_log.h"
#include "host/delete/target.h"
#include "host/delete/tree.h"
#include "host/platform/locations.h"
#include "host/platform/protected_paths.h"
#include "host/platform/trash.h"
#include "host/scan/walker.h"

namespace velarin::deletion {
namespace {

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


    const std::vector<CopyGroup>& groups_;
    std::unordered_map<std::string, Entry> byPath_;
    std::unordered_map<IdentityKey, Entry, IdentityKeyHash> byIdentity_;
    std::unordered_set<std::string> requested_;
    std::vector<const ScannedFile*> survivors_;  // per group, the copy last found in place
};

struct Pending {
    std::string requested;
    Target target;
    std::int64_t size = 0;
};

// One deletion: each path goes through the same pipeline (look it up, check it may go, measure, remove,
// count what came back); what resisted the user's rights is retried once, as one batch, with the
// administrator's; then the answer.
class Deletion {
public:
    Deletion(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin, OperationContext& context,
             const std::vector<CopyGroup>& groups, const Veto& veto, const std::vector<protocol::ScannedFolders>& folders)
        : paths_(paths), toTrash_(toTrash), allowAdmin_(allowAdmin), context_(context), groups_(groups),
          veto_(veto), copies_(groups, paths), alikeFolders_(folders, paths) {}

    protocol::DeleteAnswer run() {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            if (cancelled()) {
                stop_.at(paths_, i);
                break;
            }
            if (!deleteOne(i)) break;
        }
        retryWithAdministratorRights();
        context_.progress(protocol::task::deletion, "", static_cast<std::int64_t>(paths_.size()), freed_, true);
        return answer();
    }

private:
    bool cancelled() const { return context_.isCancelled(); }

    // The pipeline of the item at `index`; false when a cancel stopped the run there.
    bool deleteOne(std::size_t index) {
        const std::string& path = paths_[index];
        const auto position = static_cast<std::int64_t>(index + 1);
        Lookup lookup = lookUp(path);
        if (lookup.outcome == Lookup::Outcome::Missing) return true;
        if (lookup.outcome == Lookup::Outcome::Refused) {
            refusals_.refuse(path, lookup.message);
            context_.progress(protocol::task::deletion, path, position, freed_, false);
            return true;
        }
        Target& target = lookup.target;
        std::optional<std::string> refusal = standing(path, target);
        const Measurement measured = refusal ? Measurement{} : measure(target.parent.get(), target.name, stopCheck_);
        if (!refusal && cancelled()) {
            // Measured only in part: nothing of it is removed, so "freed" stays true.
            stop_.at(paths_, index);
            return false;
        }
        bool crossesMount = !measured.mountPoint.empty();
        // By way of the Trash, the other file system would go along with the folder: it stays untouched.
        if (!refusal && toTrash_ && crossesMount) refusal = holdsMount(target, measured.mountPoint);
        if (!refusal && veto_) {
            refusal = veto_(path, target);
            if (cancelled()) {
                // The check was cut short, so it proves nothing either way: the item is left as it is.
                stop_.at(paths_, index);
                return false;
            }
        }
        if (refusal) {
            refusals_.refuse(path, *refusal);
            context_.progress(protocol::task::deletion, path, position, freed_, false);
            return true;
        }

        const Removal removal = remove(path, target);
        crossesMount = crossesMount || removal.crossedMount;
        const int parent = target.parent.get();
        const bool remains = present(parent, target.name);
        if (removal.failure && remains) refusals_.say(*removal.failure);
        if (!remains && inTrashFolder(target)) platform::forgetTrashed(target.name);
        const std::int64_t after = remains ? measure(parent, target.name, whole_).freeable : 0;
        freed_ += std::max<std::int64_t>(0, measured.freeable - after - removal.stillInTrash);
        if (remains && removal.cutShort && !removal.failure) {
            // The cancel came inside it: what was not removed yet stays, and so does everything after it.
            context_.progress(protocol::task::deletion, path, position, freed_, false);
            stop_.at(paths_, index);
            return false;
        }
        if (remains) {
            // What another file system holds inside is left alone, with administrator rights too.
            if (allowAdmin_ && !crossesMount) pending_.push_back({path, std::move(target), after});
            else refusals_.failed.push_back(path);
        }
        context_.progress(protocol::task::deletion, path, position, freed_, false);
        return true;
    }

    // Why the item must stay whatever the caller's checks say: a protected folder, a mount point, or,
    // in a deletion among duplicates, anything but a scanned copy or folder alike that may go.
    std::optional<std::string> standing(const std::string& path, const Target& target) {
        if (protectedPaths_.contains(target.path))
            return "“" + shown(target.path) + "” is a system or home folder and is never deleted.";
        if (target.mountPoint) return "“" + shown(target.path) + "” is a mount point and is never deleted.";
        if (groups_.empty() && alikeFolders_.empty()) return std::nullopt;
        if (std::optional<FolderCheck::Entry> folder = alikeFolders_.find(path, target))
            return alikeFolders_.refusal(target, *folder, stopCheck_);
        // Another folder holding copies would take every copy in it along, past the last-copy check.
        std::optional<CopyIndex::Entry> scanned = copies_.find(path, target);
        return scanned ? copies_.refusal(target, *scanned)
                       : "“" + shown(target.path) + "” is not one of the copies scanned and was not deleted.";
    }

    struct Removal {
        std::optional<std::string> failure;  // why it is still there, when it is
        std::int64_t stillInTrash = 0;       // what went to the Trash and could not be removed from there
        bool crossedMount = false;
        bool cutShort = false;  // a cancel came inside it
    };

    // Removes the item asked for as `requested` for good, or by way of the Trash.
    Removal remove(const std::string& requested, const Target& target) {
        Removal out;
        const int parent = target.parent.get();
        auto forGood = [&] {
            RemovalOutcome outcome = removeTree(parent, target.name, true, stopCheck_);
            out.crossedMount = !outcome.mountPoint.empty();
            out.cutShort = outcome.cancelled;
            if (present(parent, target.name)) out.failure = removalFailure(target, outcome);
        };
        if (!toTrash_) {
            forGood();
        } else if (platform::TrashMove move = platform::moveToTrash(parent, target.name, target.path); move.ok) {
            // The item passes through the Trash and is then deleted from it.
            removeTree(move.folder.get(), move.name, true, stopCheck_);
            if (present(move.folder.get(), move.name)) {
                out.stillInTrash = measure(move.folder.get(), move.name, whole_).freeable;
                inTrash_.push_back(requested);
                inTrashBytes_ += out.stillInTrash;
            } else {
                platform::forgetTrashed(move);
            }
        } else if (move.otherVolume) {
            // The user's own item, which the Trash cannot take: removed with the user's rights.
            forGood();
        } else {
            out.failure = move.error;
            if (S_ISDIR(target.st.st_mode) && present(parent, target.name)) removeTree(parent, target.name, true, stopCheck_);
        }
        if (out.failure && out.failure->empty()) out.failure.reset();
        return out;
    }

    // Nothing privileged runs after a cancel: what resisted the user's rights stays, as failed. The
    // privileged step looks each one up again and removes only the very item checked here.
    void retryWithAdministratorRights() {
        if (stop_.stopped || (!pending_.empty() && cancelled())) {
            stop_.stopped = true;
            for (const Pending& p : pending_) refusals_.failed.push_back(p.requested);
            pending_.clear();
        }
        if (pending_.empty()) return;
        retried_ = true;
        std::vector<PrivilegedTarget> targets;
        for (const Pending& p : pending_) {
            struct stat folder {};
            ::fstat(p.target.parent.get(), &folder);
            targets.push_back({p.target.path, {p.target.st.st_dev, p.target.st.st_ino}, {folder.st_dev, folder.st_ino}});
        }
        PrivilegedRetry retry = removeWithAdministratorRights(targets, stopCheck_);
        if (retry.error) retryError_ = *retry.error;
        for (std::size_t k = 0; k < pending_.size(); ++k) {
            const Pending& p = pending_[k];
            const PrivilegedOutcome& outcome = retry.outcomes[k];
            const bool remains = present(p.target.parent.get(), p.target.name);
            using Kind = PrivilegedOutcome::Kind;
            if (outcome.kind == Kind::Refused) adminRefused_.push_back(p.requested);
            retryReasons_.say(outcome.reason);
            if (outcome.kind == Kind::Removed && !remains) {
                freed_ += p.size;
                adminRemoved_.push_back(p.requested);
                if (inTrashFolder(p.target)) platform::forgetTrashed(p.target.name);
            } else if (outcome.kind == Kind::Gone && !remains) {
                // Someone else's doing: neither freed by us nor left behind.
            } else if ((outcome.kind == Kind::Stopped || outcome.kind == Kind::NotReached) && cancelled()) {
                stop_.stopped = true;
                stop_.notReached.push_back(p.requested);
            } else {
                refusals_.failed.push_back(p.requested);
            }
        }
    }

    protocol::DeleteAnswer answer() {
        protocol::DeleteAnswer answer;
        answer.freed = freed_;
        answer.failed = std::move(refusals_.failed);
        answer.inTrash = std::move(inTrash_);
        answer.inTrashBytes = inTrashBytes_;
        // The items' reasons, then the retry's own, then the reasons of what it refused.
        answer.error = retryReasons_.text(refusals_.text() + (retryError_.empty() || refusals_.text().empty() ? "" : "\n") +
                                          retryError_);
        // Said only when it happened, so that an ordinary answer keeps its shape.
        if (stop_.stopped) {
            answer.cancelled = true;
            answer.notReached = std::move(stop_.notReached);
            answer.keys |= protocol::DeleteAnswer::kCancelled;
        }
        if (retried_) {
            answer.adminRemoved = std::move(adminRemoved_);
            answer.adminRefused = std::move(adminRefused_);
            answer.keys |= protocol::DeleteAnswer::kAdmin;
        }
        return answer;
    }

    // The Trash's items folder, by identity: a removed item of it leaves a record to drop.
    bool inTrashFolder(const Target& target) {
        if (!trashLooked_) {
            trashLooked_ = true;
            struct stat st {};
            if (std::optional<UniqueFd> items = platform::openTrashItems(false); items && ::fstat(items->get(), &st) == 0)
                trashFolder_ = std::pair(st.st_dev, st.st_ino);
        }
        struct stat st {};
        return trashFolder_ && ::fstat(target.parent.get(), &st) == 0 && std::pair(st.st_dev, st.st_ino) == *trashFolder_;
    }

    const std::vector<std::string>& paths_;
    const bool toTrash_;
    const bool allowAdmin_;
    OperationContext& context_;
    const std::vector<CopyGroup>& groups_;
    const Veto& veto_;
    CopyIndex copies_;
    FolderCheck alikeFolders_;
    const platform::ProtectedPaths protectedPaths_;
    const std::function<bool()> stopCheck_ = [this] { return cancelled(); };
    // What is measured after a removal is measured whole, a cancel or not: "freed" is only ever true.
    const std::function<bool()> whole_;

    std::int64_t freed_ = 0;
    std::vector<std::string> inTrash_;
    std::int64_t inTrashBytes_ = 0;
    FailureLog refusals_;
    FailureLog retryReasons_;
    std::string retryError_;
    StopPoint stop_;
    std::vector<Pending> pending_;
    bool retried_ = false;
    std::vector<std::string> adminRemoved_;
    std::vector<std::string> adminRefused_;
    std::optional<std::pair<dev_t, ino_t>> trashFolder_;
    bool trashLooked_ = false;
};

}  // namespace

void deleteContents(const std::string& folder, const std::function<bool()>& cancelled) {
    Lookup lookup = lookUp(folder);
    if (lookup.outcome != Lookup::Outcome::Found || !S_ISDIR(lookup.target.st.st_mode)) return;
    removeTree(lookup.target.parent.get(), lookup.target.name, false, cancelled);
}

protocol::DeleteAnswer deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                                   OperationContext& context, const std::vector<CopyGroup>& groups, const Veto& veto,
                                   const std::vector<protocol::ScannedFolders>& folders) {
    return Deletion(paths, toTrash, allowAdmin, context, groups, veto, folders).run();
}

protocol::DeleteAnswer emptyTrash(OperationContext& context) {
    const std::string trash = platform::trashItemsFolder();
    std::vector<std::string> names;
    std::optional<UniqueFd> folder = platform::openTrashItems(false);
    if (!folder && (errno == ELOOP || errno == ENOTDIR)) {
        // Emptying a Trash folder that is a link would empty whatever it points to.
        context.progress(protocol::task::deletion, "", 0, 0, true);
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
