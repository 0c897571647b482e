#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace velarin::scan {

// Where the running system's tables are read from: normally "/proc" and "/sys".
struct SystemTables {
    std::string proc = "/proc";
    std::string sys = "/sys";
};

// The files and folders the running system uses right now, by device and inode: every open descriptor,
// working folder and mapped file of the processes whose /proc entries can be read, the backing files of
// loop devices and the swap files, and the files under a lease or delegation in the kernel's lock table.
// What could not be looked at is kept too, so that a question about a file it might concern answers
// "may be in use" rather than "idle".
class OpenFiles {
public:
    static OpenFiles read(const SystemTables& tables = {});

    bool contains(dev_t device, ino_t inode) const { return files_.contains({device, inode}); }
    void add(dev_t device, ino_t inode) { files_.insert({device, inode}); }

    // Processes (kernel threads aside) whose descriptors, maps or working folder could not be read: they
    // may hold anything they can open.
    int opaqueProcesses() const { return opaque_; }
    void addOpaqueProcess() { ++opaque_; }

    // Paths the system uses whose identity could not be read (a loop backing file or swap file behind a
    // folder this user cannot pass): the path itself and everything it lies in count as in use.
    bool heldByPath(std::string_view path) const;
    void addHeldPath(std::string path) { heldPaths_.push_back(std::move(path)); }

    // Files some process (a file server, say) or the NFS server holds a lease or delegation on. Opening
    // such a file, even to ask the kernel about it, would break the lease. Kept by inode number alone:
    // the lock table names the file system's own device, which is not always the one stat() reports (a
    // Btrfs subvolume, an overlay), and taking another file for leased only leaves that file alone.
    bool leased(ino_t inode) const { return leased_.contains(inode); }
    void addLeased(ino_t inode) { leased_.insert(inode); }
    // False until the lock table has been read: then any file may be under a lease.
    bool leasesKnown() const { return leasesKnown_; }
    void setLeasesKnown() { leasesKnown_ = true; }

private:
    std::set<std::pair<dev_t, ino_t>> files_;
    std::set<ino_t> leased_;
    std::vector<std::string> heldPaths_;
    int opaque_ = 0;
    bool leasesKnown_ = false;
};

// What is known of the package manager: working (a process holds the lock of its database or of its
// download folder), idle, or unknown (the lock table could not be read).
enum class PackageManager : std::uint8_t { Idle, Busy, Unknown };

// Asks the kernel's table of file locks (readable by every user, unlike the root-owned lock files
// themselves) whether a lock is held on one of the package manager's lock files under the system root.
PackageManager packageManagerState(const SystemTables& tables = {});

// Names that log rotation gives to the files it has finished with: "syslog.1", "syslog.2.gz",
// "auth.log.old", "dpkg.log.xz", archived journals "system@….journal" and "….journal~".
bool isRotatedLogName(std::string_view name);

// True when the rotated log `name` in the open folder `folderFd` is evidently a rotation's leftover:
// compressed, or its live file ("syslog" for "syslog.1", "system.journal" for "system@….journal") lies
// beside it. A numbered file alone may be the data itself (a database's binary logs, a log per client).
bool rotationEvident(int folderFd, std::string_view name);

// Names in a temporary folder that belong to the session or the system whatever their age: the X and
// ICE socket folders, systemd's private folders, snap's private folder and lock files.
bool isSessionTempName(std::string_view name);

// True when the folder at `path` (not following a link) is the root of a mounted file system.
bool isMountPoint(const std::string& path, const struct stat& st);

// What a look inside an item found: the newest time it or anything in it was modified, changed or (for
// files) read, and whether it is or holds something in use or that could not be looked at.
struct ItemUse {
    std::int64_t newest = 0;  // seconds since the epoch
    bool inUse = false;       // a socket, a FIFO, a mount point, or something a process holds or may hold
    std::string unreadable;     // the first folder inside that could not be read, when that is why it is in use
    bool lockedInside = false;  // a folder below the item that this user may not change: only an administrator can remove it all
};

// Looks at the item at `path` (a link as itself) and, when it is a folder, at everything below it
// without following links. Folders' own access times are left out: listing a folder, as this very look
// does, sets them. A subfolder that cannot be read, a look cut short, a leased file, or a file that a
// process this user cannot look into might hold, count as in use. Only a file under no lease is opened,
// to ask the kernel whether anyone has it open. Stops at the first thing in use.
ItemUse lookAtItem(const std::string& path, const OpenFiles& open, const std::function<bool()>& cancelled);

// The look of lookAtItem and the measure of sizeOf at once, for an item that is no folder (a folder is
// looked through whole before it is measured): the item at `path` (its own attributes `own`, not following
// a link), its use, and the space it takes. `folderFd` and `name`, when given, reach it without looking its
// path up again.
struct ItemLook {
    ItemUse use;
    std::int64_t size = 0;
};
ItemLook lookAndMeasure(const std::string& path, const struct stat& own, const OpenFiles& open, int folderFd = -1,
                        const char* name = nullptr);

}  // namespace velarin::scan
