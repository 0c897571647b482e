/*
 * Compares folders on disk with what a scan recorded of them, so that one is given up only while
 * an unchanged twin stands beside it. A caller builds a FolderCheck, maps a path to its entry with
 * find, then asks refusal, which compares the folder itself and then has keptBeside look for the
 * twin; both go through difference, which compares state digests. The survivor found is remembered
 * per group and shared between calls. filesOfFolders runs this over the paths asked for and turns
 * the folders that pass into pairs of files, changing nothing on disk.
 */
#include "host/delete/folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "host/core/unique_fd.h"
#include "host/scan/folder_tree.h"
#include "host/scan/walker.h"

namespace velarin::deletion {

namespace {

std::vector<std::string> sortedEntryNames(int fd) {
    std::vector<std::string> names;
    // closedir also closes the descriptor its stream was made from, so a duplicate goes in and the
    // caller's stays open. Both share one read position: `fd` must be freshly opened, as a second
    // listing of it would start at the end.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        // A folder that cannot be listed gives no names, just as an empty one does.
        return names;
    }
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

const char* entryKindText(const struct stat& st) {
    return S_ISREG(st.st_mode) ? "a file" : S_ISDIR(st.st_mode) ? "a folder" : S_ISLNK(st.st_mode) ? "a symbolic link" : "a special file";
}

// The first place, in name order, where the folder open on `fd` differs in its shape (names, kinds, sizes)
// from the folder open on `otherFd`, its twin as scanned.
std::optional<std::string> firstShapeDifference(int fd, int otherFd, const std::string& relative, int depth) {
    const std::vector<std::string> mine = sortedEntryNames(fd), theirs = sortedEntryNames(otherFd);
    auto quoted = [&relative](const std::string& name) { return "“" + (relative.empty() ? name : relative + "/" + name) + "”"; };
    std::size_t i = 0, j = 0;
    // A merge of two sorted lists: the smaller name at the front is missing from the other side.
    // With a, c here and a, b in the twin, a matches, then b is less than c, so b was removed.
    while (i < mine.size() || j < theirs.size()) {
        if (j == theirs.size() || (i < mine.size() && mine[i] < theirs[j])) return quoted(mine[i]) + " was added";
        if (i == mine.size() || theirs[j] < mine[i]) return quoted(theirs[j]) + " was removed";
        struct stat a {}, b {};
        const std::string& name = mine[i];
        if (::fstatat(fd, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && ::fstatat(otherFd, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0) {
            if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) return quoted(name) + " is now " + entryKindText(a);
            // The kinds are equal by now, so testing `a` alone is enough.
            if (S_ISREG(a.st_mode) && a.st_size != b.st_size) return quoted(name) + " was written: its size differs";
            // The limit bounds the recursion, which keeps two descriptors open at each level.
            if (S_ISDIR(a.st_mode) && depth < 256) {
                // O_NOFOLLOW makes the open fail if the name became a symbolic link after fstatat.
                UniqueFd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                UniqueFd other(::openat(otherFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (sub.get() >= 0 && other.get() >= 0)
                    if (auto found = firstShapeDifference(sub.get(), other.get(), relative.empty() ? name : relative + "/" + name, depth + 1))
                        return found;
            }
        }
        ++i, ++j;
    }
    return std::nullopt;
}

}  // namespace

// Keeps a reference to `groups`, which must outlive this object; the requested paths are copied.
FolderCheck::FolderCheck(const std::vector<protocol::ScannedFolders>& groups, const std::vector<std::string>& requested)
    : groups_(groups), survivors_(groups.size()) {
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t i = 0; i < groups[g].paths.size(); ++i) {
            // try_emplace keeps the first entry, so a path listed in two groups belongs to the
            // earlier one.
            byPath_.try_emplace(groups[g].paths[i], Entry{g, i});
            // The resolved form too, so that a path sent with a trailing slash is still that folder.
            Lookup found = lookUp(groups[g].paths[i]);
            if (found.outcome == Lookup::Outcome::Found) byPath_.try_emplace(found.target.path, Entry{g, i});
        }
    if (!groups.empty()) requested_.insert(requested.begin(), requested.end());
}

std::optional<FolderCheck::Entry> FolderCheck::find(const std::string& asked, const Target& target) const {
    for (const std::string* path : {&asked, &target.path})
        if (auto it = byPath_.find(*path); it != byPath_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> FolderCheck::difference(int parentFd, const std::string& name, const Entry& entry,
                                                   const std::function<bool()>& cancelled) const {
    const protocol::ScannedFolders& group = groups_[entry.group];
    std::optional<scan::FolderTree> now = scan::readFolderTree(parentFd, name, {.readContents = false, .cancelled = cancelled});
    if (!now) return std::string("it could not be read again");
    // `states` runs parallel to `paths`, so one index serves both. The digests alone decide; what
    // follows only finds words for the refusal.
    if (scan::hexDigest(now->state) == group.states[entry.index]) return std::nullopt;
    // The first difference: against another folder of the group, which holds what this one held; else the
    // first entry changed since the scan (a file rewritten with its times put back keeps its shape).
    UniqueFd self(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (std::size_t i = 0; i < group.paths.size() && self.get() >= 0; ++i) {
        if (i == entry.index) continue;
        Lookup twin = lookUp(group.paths[i]);
        if (twin.outcome != Lookup::Outcome::Found || !S_ISDIR(twin.target.st.st_mode)) continue;
        UniqueFd other(::openat(twin.target.parent.get(), twin.target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (other.get() < 0) continue;
        if (std::optional<std::string> first = firstShapeDifference(self.get(), other.get(), "", 0)) return first;
        // Only the first twin that opens is compared; when the shapes agree, the check against the
        // scan's time below is asked instead.
        break;
    }
    if (std::optional<std::string> first = scan::firstChangeSince(parentFd, name, group.checkedNs)) return first;
    return std::string("an entry in it is not as it was scanned");
}

std::optional<std::string> FolderCheck::refusal(const Target& target, const Entry& entry,
                                                const std::function<bool()>& cancelled, std::string_view undone) {
    const std::string quoted = "“" + shown(target.path) + "”";
    const std::string notDone = " was not " + std::string(undone) + ".";
    if (!S_ISDIR(target.st.st_mode)) return quoted + " is no longer a folder and" + notDone;
    if (std::optional<std::string> changed = difference(target.parent.get(), target.name, entry, cancelled))
        return quoted + " changed since it was scanned (" + *changed + ") and" + notDone;
    // Reached only when the folder itself is unchanged, since this may read several other folders
    // of the group.
    if (!keptBeside(target, entry, cancelled))
        return quoted + " is the last folder of its group still in place as scanned and" + notDone;
    return std::nullopt;
}

// Checks the survivor again on each call, as it may have changed or been deleted since the last
// one. Say A, B and C are all asked for and deleted in turn: A finds B and remembers it; B cannot
// count itself, finds A gone and takes C; C finds neither A nor B and is refused, so one folder
// remains.
std::optional<Lookup> FolderCheck::keptBeside(const Target& target, const Entry& entry, const std::function<bool()>& cancelled) {
    const protocol::ScannedFolders& group = groups_[entry.group];
    auto standing = [&](std::size_t i) -> std::optional<Lookup> {
        if (i == entry.index) return std::nullopt;
        Lookup found = lookUp(group.paths[i]);
        if (found.outcome != Lookup::Outcome::Found || !S_ISDIR(found.target.st.st_mode)) return std::nullopt;
        // The same folder under another name (a bind mount) is no other copy.
        if (found.target.st.st_dev == target.st.st_dev && found.target.st.st_ino == target.st.st_ino) return std::nullopt;
        // Each candidate is measured against its own recorded state, hence index `i` and not the
        // one in `entry`.
        if (difference(found.target.parent.get(), found.target.name, Entry{entry.group, i}, cancelled)) return std::nullopt;
        return found;
    };
    // A reference, so that the index set below is stored for later calls.
    std::optional<std::size_t>& survivor = survivors_[entry.group];
    if (survivor)
        if (std::optional<Lookup> found = standing(*survivor)) return found;
    // A folder not itself asked for is tried first, and remembered.
    for (bool asked : {false, true})
        for (std::size_t i = 0; i < group.paths.size(); ++i) {
            if (requested_.contains(group.paths[i]) != asked) continue;
            if (std::optional<Lookup> found = standing(i)) {
                survivor = i;
                return found;
            }
        }
    return std::nullopt;
}

namespace {

// Size, time and identity are those of this moment, not of the scan, so a later comparison with
// this record finds what changed after the pairing.
ScannedFile asFoundNow(const std::string& path, const struct stat& st) {
    return {path, static_cast<std::int64_t>(st.st_size), scan::modificationTime(st), identityOf(st)};
}

// Pairs the files below the open folders `copyFd` and `keptFd`, at the same relative places; empty files
// give nothing back and are left.
void pairFiles(int copyFd, const std::string& copyPath, int keptFd, const std::string& keptPath, FolderFiles& out, int depth) {
    for (const std::string& name : sortedEntryNames(copyFd)) {
        struct stat copy {}, kept {};
        // The names come from the copy's side alone; one that is missing beside the kept folder,
        // or cannot be looked at, is passed over.
        if (::fstatat(copyFd, name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(keptFd, name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string inCopy = copyPath + "/" + name, inKept = keptPath + "/" + name;
        if (S_ISREG(copy.st_mode) && S_ISREG(kept.st_mode) && copy.st_size > 0) {
            out.paths.push_back(inCopy);
            // Only the copy's path joins `paths`; the kept file is known through its group, first
            // in the pair.
            out.groups.push_back({asFoundNow(inKept, kept), asFoundNow(inCopy, copy)});
        } else if (S_ISDIR(copy.st_mode) && S_ISDIR(kept.st_mode) && depth < 256) {
            UniqueFd c(::openat(copyFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            UniqueFd k(::openat(keptFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (c.get() >= 0 && k.get() >= 0) pairFiles(c.get(), inCopy, k.get(), inKept, out, depth + 1);
        }
    }
}

}  // namespace

// Sorts each path one of three ways: passed on as given, refused with its folder named, or
// replaced by the files below it. The order of `paths` is kept, and the given groups stay in front
// of the new pairs.
FolderFiles filesOfFolders(const std::vector<std::string>& paths, const std::vector<protocol::ScannedFolders>& folders,
                           const std::vector<CopyGroup>& groups, const std::function<bool()>& cancelled) {
    FolderFiles out;
    out.groups = groups;
    FolderCheck check(folders, paths);
    for (const std::string& path : paths) {
        // Without folder groups the lookup is spared: find on an empty index gives no entry
        // whatever the target is.
        Lookup lookup = check.empty() ? Lookup{} : lookUp(path);
        std::optional<FolderCheck::Entry> entry;
        if (lookup.outcome == Lookup::Outcome::Found) entry = check.find(path, lookup.target);
        if (!entry) {
            // A path that could not be looked up also goes on unchanged, leaving its outcome to
            // whoever takes the list.
            out.paths.push_back(path);
            continue;
        }
        std::optional<std::string> refusal = check.refusal(lookup.target, *entry, cancelled, "replaced");
        // refusal tells only why not, so the twin is asked for again. It is read afresh and can be
        // gone by now, in which case `kept` is empty and the descriptor below is -1.
        std::optional<Lookup> kept = refusal ? std::nullopt : check.keptBeside(lookup.target, *entry, cancelled);
        UniqueFd copyFd(::openat(lookup.target.parent.get(), lookup.target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        UniqueFd keptFd(kept ? ::openat(kept->target.parent.get(), kept->target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
        // Past this test `kept` holds a value, because `keptFd` can be open only if it does;
        // pairFiles below relies on that.
        if (!refusal && (copyFd.get() < 0 || keptFd.get() < 0)) refusal = "“" + shown(lookup.target.path) + "” could not be opened again and was not replaced.";
        if (refusal) {
            out.refused.push_back(path);
            // With five folders refused, `refused` lists five and `reasons` the first three.
            if (out.reasons.size() < 3) out.reasons.push_back(*refusal);
            continue;
        }
        pairFiles(copyFd.get(), lookup.target.path, keptFd.get(), kept->target.path, out, 0);
    }
    return out;
}

}  // namespace velarin::deletion
