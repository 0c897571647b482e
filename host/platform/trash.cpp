/*
 * Moves items into a Trash by renaming them between open folder descriptors, so an item can only
 * go to a Trash on its own file system. moveToTrash tries the user's home Trash first and, when
 * the rename reports another volume, the Trash at the top of the item's own file system. For each,
 * moveInto opens the folders, claims a free name by writing the record, then renames the item. The
 * record comes first and is taken back if the rename fails. forgetTrashed removes a record once
 * its item is gone.
 */
#include "host/platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/platform/locations.h"

namespace velarin::platform {
namespace {

// With O_NOFOLLOW a link at the opened name makes the open fail with ELOOP or ENOTDIR, which
// failure() puts into words.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// "name", then "name 2", "name 3"… with any extension kept at the end.
std::string candidateName(const std::string& name, int n) {
    if (n == 1) return name;
    // Only the last extension moves to the end: "a.tar.gz" with 2 gives "a.tar 2.gz". A dot in
    // first place starts a hidden name, not an extension, so ".profile" gives ".profile 2".
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " " + std::to_string(n);
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
}

// Where the Trash's folders start, and the names of its folders below that.
struct TrashPlace {
    std::string base;
    std::vector<std::string> items;  // down to the items folder
    std::vector<std::string> info;   // down to the records folder; empty for the macOS Trash
};

TrashPlace trashPlace() {
    if (profile() == Profile::MacOS) return {homeDirectory(), {".Trash"}, {}};
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, and the folders below the home folder are used.
    if (data != nullptr && data[0] == '/') return {data, {"Trash", "files"}, {"Trash", "info"}};
    return {homeDirectory(), {".local", "share", "Trash", "files"}, {".local", "share", "Trash", "info"}};
}

// Opens base + names, one folder at a time, never following a link below `base`; creates what is
// missing, private to the user, when `create`.
std::optional<UniqueFd> openBelow(const std::string& base, const std::vector<std::string>& names, bool create) {
    // `base` itself may be reached through a link; only the names below it are held to
    // kFolderFlags.
    UniqueFd fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : names) {
        if (!fd) return std::nullopt;
        // EEXIST is no failure here, even when a link has the name: the open on the next step
        // refuses it.
        if (create && ::mkdirat(fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        fd = UniqueFd(::openat(fd.get(), name.c_str(), kFolderFlags));
    }
    if (!fd) return std::nullopt;
    return fd;
}

// Works byte by byte, so a space becomes "%20" and a two-byte "é" becomes "%C3%A9"; slashes stay,
// as the text is still a path.
std::string percentEncoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) out += static_cast<char>(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Besides the message it sets otherVolume for EXDEV, the one failure after which moveToTrash tries
// another Trash.
TrashMove failure(const std::string& path, int error) {
    TrashMove move;
    move.otherVolume = error == EXDEV;
    if (error == EXDEV) move.error = "“" + path + "” is on another volume than the Trash and could not be moved there.";
    else if (error == ELOOP || error == ENOTDIR)
        move.error = "“" + path + "” could not be moved to the Trash: a Trash folder is a symbolic link.";
    else move.error = "“" + path + "” could not be moved to the Trash: " + std::strerror(error);
    return move;
}

// Any error but ENOENT counts as taken: renameat would replace an existing file, so a name is free
// only when it is known to be absent. A dangling link takes its name too.
bool taken(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Claims a free name for the item by creating its record exclusively, as the freedesktop Trash rules
// ask, and writes the record. Nothing when no name could be claimed.
std::optional<std::string> writeRecord(int info, int items, const std::string& name, const std::string& path, int& error) {
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        // An item may lie in the Trash without a record, so the items folder is asked before the
        // record is made.
        if (taken(items, candidate)) continue;
        const std::string record = candidate + ".trashinfo";
        UniqueFd fd(::openat(info, record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            // A record without its item, or one just made by another program, also uses up the
            // name; the next number is tried.
            if (errno == EEXIST) continue;
            error = errno;
            return std::nullopt;
        }
        char date[32];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        const std::string text = "[Trash Info]\nPath=" + percentEncoded(path) + "\nDeletionDate=" + date + "\n";
        // A short write counts as a failure, and the partial record is removed so that it does not
        // hold the name.
        if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            error = EIO;
            ::unlinkat(info, record.c_str(), 0);
            return std::nullopt;
        }
        return candidate;
    }
    error = EEXIST;
    return std::nullopt;
}

// With top "/media/usb", "/media/usb/a/b" gives "a/b". The root already ends in its slash, so only
// that one character is dropped. `path` must lie below `top`.
std::string relativeTo(const std::string& top, const std::string& path) {
    return top == "/" ? path.substr(1) : path.substr(top.size() + 1);
}

// The Trash of the file system whose top folder is `top`, for this user.
TrashPlace volumeTrash(const std::string& top) {
    const std::string uid = std::to_string(::geteuid());
    struct stat shared {};
    // The shared folder is used only when it is a real folder with the sticky bit, which keeps
    // users from removing each other's entries.
    if (::fstatat(AT_FDCWD, (top + "/.Trash").c_str(), &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0)
        return {top, {".Trash", uid, "files"}, {".Trash", uid, "info"}};
    return {top, {".Trash-" + uid, "files"}, {".Trash-" + uid, "info"}};
}

// True when the user's own folder of `place` (the one below the top that bears the user's number) is the
// user's and no one else's: a folder someone else made there in advance would see what goes in.
bool ownedByUser(const TrashPlace& place) {
    // Leaves out the last name, "files", and so opens ".Trash/1000" or ".Trash-1000" for user
    // 1000, creating it with mode 0700 when missing. A folder found with mode 0755 is refused,
    // since 0755 & 077 is not zero.
    std::optional<UniqueFd> own = openBelow(place.base, {place.items.begin(), place.items.end() - 1}, true);
    struct stat st {};
    return own && ::fstat(own->get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// `path` is used for the error messages and `recorded` goes into the record; they differ for a
// volume's Trash, whose records are relative to its top.
TrashMove moveInto(const TrashPlace& place, int parentFd, const std::string& name, const std::string& path,
                   const std::string& recorded) {
    std::optional<UniqueFd> items = openBelow(place.base, place.items, true);
    if (!items) return failure(path, errno);
    std::optional<UniqueFd> info;
    if (!place.info.empty() && !(info = openBelow(place.base, place.info, true))) return failure(path, errno);

    // Only a Trash without records goes round this loop. With records, writeRecord does the
    // numbering itself and the first pass returns either way.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = candidateName(name, n);
        if (info) {
            int error = 0;
            std::optional<std::string> claimed = writeRecord(info->get(), items->get(), name, recorded, error);
            if (!claimed) return failure(path, error);
            candidate = *claimed;
        } else if (taken(items->get(), candidate)) {
            continue;
        }
        if (::renameat(parentFd, name.c_str(), items->get(), candidate.c_str()) != 0) {
            // Kept before unlinkat, which may change errno.
            int error = errno;
            if (info) ::unlinkat(info->get(), (candidate + ".trashinfo").c_str(), 0);
            return failure(path, error);
        }
        TrashMove move;
        move.ok = true;
        move.location = place.base;
        for (const std::string& folder : place.items) move.location += "/" + folder;
        move.location += "/" + candidate;
        move.folder = std::move(*items);
        move.name = candidate;
        if (info) move.records = std::move(*info);
        return move;
    }
    return failure(path, EEXIST);
}

}  // namespace

// Picks the longest mount point that is the folder or one of its parents.
std::optional<std::string> mountPointOf(const std::string& folder, dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    std::optional<std::string> best;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
        // The table writes a space in a path as "\040", so the line is split at blanks first and
        // the field unescaped afterwards.
        point = unescapeMountPath(point);
        // The added slash keeps "/media/usb2" from matching the mount point "/media/usb".
        const bool holds = point == "/" || folder == point || folder.starts_with(point + "/");
        if (!holds || (best && best->size() >= point.size())) continue;
        best = point;
    }
    // A later mount over the same place hides the earlier: the one found must be the folder's own.
    struct stat st {};
    if (!best || ::stat(best->c_str(), &st) != 0 || st.st_dev != device) return std::nullopt;
    return best;
}


std::string trashItemsFolder() {
    TrashPlace place = trashPlace();
    std::string path = place.base;
    for (const std::string& name : place.items) path += "/" + name;
    return path;
}

std::optional<UniqueFd> openTrashItems(bool create) {
    TrashPlace place = trashPlace();
    return openBelow(place.base, place.items, create);
}

// Whatever stops the second attempt, the answer is the home Trash's own failure, so otherVolume
// stays set for the caller.
TrashMove moveToTrash(int parentFd, const std::string& name, const std::string& path) {
    TrashMove home = moveInto(trashPlace(), parentFd, name, path, path);
    if (home.ok || !home.otherVolume || profile() == Profile::MacOS) return home;
    struct stat folder {};
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || ::fstat(parentFd, &folder) != 0) return home;
    // An item directly below the root has its slash at 0, where the substring would be empty, so
    // "/" is passed instead.
    const std::optional<std::string> top = mountPointOf(slash == 0 ? "/" : path.substr(0, slash), folder.st_dev);
    if (!top) return home;
    const TrashPlace place = volumeTrash(*top);
    if (!ownedByUser(place)) return home;
    TrashMove there = moveInto(place, parentFd, name, path, relativeTo(*top, path));
    return there.ok ? std::move(there) : std::move(home);
}

void forgetTrashed(const TrashMove& move) {
    // Goes through the descriptors kept in the move, so it reaches the Trash the item went to,
    // whichever it was.
    if (!move.ok || !move.records || move.name.empty() || taken(move.folder.get(), move.name)) return;
    ::unlinkat(move.records.get(), (move.name + ".trashinfo").c_str(), 0);
}

void forgetTrashed(const std::string& name) {
    TrashPlace place = trashPlace();
    // A slash would let the name reach outside the records folder.
    if (place.info.empty() || name.empty() || name.find('/') != std::string::npos) return;
    std::optional<UniqueFd> items = openBelow(place.base, place.items, false);
    if (items && taken(items->get(), name)) return;  // still there: its record stays with it
    if (std::optional<UniqueFd> info = openBelow(place.base, place.info, false))
        ::unlinkat(info->get(), (name + ".trashinfo").c_str(), 0);
}

}  // namespace velarin::platform
