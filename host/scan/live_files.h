#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace velarin::scan {

// The files and folders running processes use right now: every open descriptor, working folder and
// mapped file of the processes whose /proc entries can be read, by device and inode.
class OpenFiles {
public:
    // Reads the process table under `proc` (normally "/proc").
    static OpenFiles read(const std::string& proc = "/proc");
    bool contains(dev_t device, ino_t inode) const { return files_.contains({device, inode}); }
    void add(dev_t device, ino_t inode) { files_.insert({device, inode}); }

private:
    std::set<std::pair<dev_t, ino_t>> files_;
};

// True when a process holds the lock of the package manager's database or of its download folder
// (both under the system root): its archives may be half written or about to be installed.
bool packageManagerBusy();

// Names that log rotation gives to the files it has finished with: "syslog.1", "syslog.2.gz",
// "auth.log.old", "dpkg.log.xz", archived journals "system@….journal" and "….journal~".
bool isRotatedLogName(std::string_view name);

// Names in a temporary folder that belong to the session or the system whatever their age: the X and
// ICE socket folders, systemd's private folders, snap's private folder and lock files.
bool isSessionTempName(std::string_view name);

// What a look inside a temporary item found: the newest time it or anything in it was modified,
// changed or (for files) read, and whether it is or holds something in use.
struct TempUse {
    std::int64_t newest = 0;  // seconds since the epoch
    bool inUse = false;       // a socket, a FIFO, or a file or folder a process holds open
};

// Looks at the item at `path` (a link as itself) and, when it is a folder, at everything below it
// without following links. Folders' own access times are left out: listing a folder, as this very
// look does, sets them. Stops at the first thing in use.
TempUse lookAtTempItem(const std::string& path, const OpenFiles& open, const std::function<bool()>& cancelled);

}  // namespace velarin::scan
