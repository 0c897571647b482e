#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velarin::protocol {

// Which file a path named when it was scanned, beyond what `touch` can put back: the inode on its device
// and the status-change time, which every write, rename onto the path or restored modification time
// moves forward. Device and inode keep their bits in a signed 64-bit integer, as the channel carries them.
struct FileIdentity {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t changedNs = 0;   // status change, nanoseconds since the epoch
    std::int64_t modifiedNs = 0;  // content modification, nanoseconds since the epoch
    bool operator==(const FileIdentity&) const = default;
};

// A file as a scan saw it: what a later step checks before it acts on the file.
struct ScannedFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since the epoch
    // Absent when the caller did not send it (an answer of an older scan): the file cannot be re-checked.
    std::optional<FileIdentity> identity;
    bool operator==(const ScannedFile&) const = default;
};

// Files a duplicate scan found identical.
using CopyGroup = std::vector<ScannedFile>;

// Folders a duplicate scan found alike, as it saw them: per folder the digest of its entries' identities
// when it was read, and the latest status change of anything in them then (`checkedNs`). A folder is
// removed or replaced only while it is still exactly that.
struct ScannedFolders {
    std::vector<std::string> paths;
    std::vector<std::string> states;  // per path
    std::int64_t checkedNs = 0;
    bool operator==(const ScannedFolders&) const = default;
};

// An item as the user saw it in a scan's answer: what a deletion or a replacement checks it still is just
// before it acts. A folder is checked by device and inode (its times move whenever anything is added to
// it); a file by its times too.
struct SeenItem {
    std::string path;
    FileIdentity identity;
    bool operator==(const SeenItem&) const = default;
};

// An item as a scan reported it, by path and by identity: what deletion checks it is still the same.
struct ScannedItem {
    std::string path;
    std::int64_t device = 0;
    std::int64_t inode = 0;
    bool operator==(const ScannedItem&) const = default;
};

}  // namespace velarin::protocol
