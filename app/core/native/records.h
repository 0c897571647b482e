#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wire/value.h"

namespace velarin::app {

// An answer from the host whose values are not of the types the UI reads; fails the whole operation.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Immutable values built from the host's answer maps. Texts are byte strings as the host sent them (a
// path stays the exact bytes that name the file); views convert them for display only.

struct ScanProgress {
    std::string task;
    std::string path;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    static ScanProgress fromMap(const wire::Value& map);
    bool operator==(const ScanProgress&) const = default;
};

struct FileItem {
    std::string path;
    std::string name;
    std::string ext;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // whole seconds
    bool isDir = false;
    bool weak = false;
    // The item as its scan saw it, sent back when it is deleted so the host can tell it is still that
    // file: device and inode for junk items; for a copy of a duplicate group its times too (`hasIdentity`
    // when all four came). Zero when the answer carried none.
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;
    bool hasIdentity = false;
    bool needsAdmin = false;  // only an administrator could remove all of it
    // The space the file takes on disk, when the host says ("onDisk"); for a sparse file far less than
    // its length. What deleting it frees.
    std::optional<std::int64_t> onDisk;
    std::int64_t space() const { return onDisk.value_or(size); }
    static FileItem fromMap(const wire::Value& map);
    // The modification time to the nanosecond, or the whole second when the host sent no more.
    std::int64_t modifiedPrecise() const { return hasIdentity ? modifiedNs : modified * 1'000'000'000; }
    bool operator==(const FileItem&) const = default;
};

struct JunkCategory {
    std::string id;
    std::int64_t size = 0;
    std::vector<FileItem> items;
    static JunkCategory fromMap(const wire::Value& map);
    bool operator==(const JunkCategory&) const = default;
};

struct JunkReport {
    std::vector<JunkCategory> categories;  // only those with items
    std::int64_t total = 0;
    static JunkReport fromMap(const wire::Value& map);
    bool operator==(const JunkReport&) const = default;
};

// Folders a scan could not read: how many, and the first few with the system's reason.
struct UnreadableFolder {
    std::string path;
    std::string error;
    static UnreadableFolder fromMap(const wire::Value& map);
    bool operator==(const UnreadableFolder&) const = default;
};
struct Unreadable {
    std::int64_t count = 0;
    std::vector<UnreadableFolder> paths;
    static Unreadable fromMap(const wire::Value& map);
    bool operator==(const Unreadable&) const = default;
};

// What a scan says beside what it found: the folders it could not read, and for the large files how
// many qualified before the list was cut ("matched") and how many hidden folders it did not enter.
struct ScanNotes {
    Unreadable unreadable;
    std::int64_t matched = 0;
    std::int64_t hiddenSkipped = 0;
    static ScanNotes fromMap(const wire::Value& answer);
    bool operator==(const ScanNotes&) const = default;
};

// A scan's answer: what it found, and whether the host stopped it before the end at the user's request,
// in which case `found` is only what was found until then.
template <typename Found>
struct Scanned {
    Found found;
    bool cancelled = false;
    ScanNotes notes;
    bool operator==(const Scanned&) const = default;
};

struct DuplicateGroup {
    std::int64_t size = 0;
    std::int64_t wasted = 0;
    std::string hash;
    std::vector<FileItem> files;
    static DuplicateGroup fromMap(const wire::Value& map);
    bool operator==(const DuplicateGroup&) const = default;
};

// Groups of copies as a deletion sends them back to the host: each file's path, size, modification time
// and, when the scan gave it, its identity; the host refuses a copy without one.
wire::Value scannedCopies(const std::vector<std::vector<FileItem>>& groups);

struct DiskNode {
    std::string name;
    std::string path;
    std::int64_t size = 0;
    std::int64_t files = 0;
    bool isDir = false;
    bool isOther = false;
    std::vector<DiskNode> children;
    bool incomplete = false;  // it, or a folder inside it, could not be read
    static DiskNode fromMap(const wire::Value& map);
    bool operator==(const DiskNode&) const = default;
};

struct AppInfo {
    std::string name;
    std::string path;
    std::string bundleId;
    std::string version;
    std::int64_t size = 0;
    bool isApple = false;
    std::optional<std::string> icon;  // PNG bytes
    static AppInfo fromMap(const wire::Value& map);
    bool operator==(const AppInfo&) const = default;
};

struct StartupItem {
    std::string id;
    std::string name;
    std::string path;
    std::string kind;
    bool enabled = false;
    bool editable = false;
    bool switchable = false;  // a login item that has a switch too (a Linux autostart entry of the user's)
    static StartupItem fromMap(const wire::Value& map);
    bool operator==(const StartupItem&) const = default;
};

struct DiskInfo {
    std::string name;
    std::int64_t total = 0;
    std::int64_t free = 0;
    std::int64_t used = 0;
    bool isSystem = false;
    static DiskInfo fromMap(const wire::Value& map);
    bool operator==(const DiskInfo&) const = default;
};

struct SystemInfo {
    std::string os;
    std::string osVersion;
    std::string host;
    std::string user;
    std::string cpu;
    std::string arch;
    std::int64_t cores = 0;
    std::int64_t memTotal = 0;
    std::int64_t uptime = 0;
    std::vector<DiskInfo> disks;
    static SystemInfo fromMap(const wire::Value& map);
    // The system volume, else the first one; nothing without volumes.
    std::optional<DiskInfo> systemDisk() const;
    bool operator==(const SystemInfo&) const = default;
};

struct ProcInfo {
    std::string name;
    std::int64_t mem = 0;
    static ProcInfo fromMap(const wire::Value& map);
    bool operator==(const ProcInfo&) const = default;
};

struct MemoryInfo {
    std::int64_t total = 0;
    std::int64_t used = 0;
    std::int64_t free = 0;
    std::int64_t cached = 0;
    std::int64_t wired = 0;
    std::int64_t compressed = 0;
    std::int64_t pressure = 0;
    std::vector<ProcInfo> topProcesses;
    // "purge": the system's purge tool frees inactive memory; "dropCaches": the system hands cache back on
    // demand, and dropping it is a separate choice with a cost.
    std::string release;
    static MemoryInfo fromMap(const wire::Value& map);
    bool operator==(const MemoryInfo&) const = default;
};

struct MemoryOptimizeResult {
    bool ok = false;
    std::string error;
    std::int64_t freed = 0;
    std::int64_t cacheDropped = 0;
    static MemoryOptimizeResult fromMap(const wire::Value& map);
    bool operator==(const MemoryOptimizeResult&) const = default;
};

struct DeleteResult {
    std::int64_t freed = 0;
    std::vector<std::string> failed;
    bool ok = true;
    std::string error;
    std::vector<std::string> inTrash;
    std::int64_t inTrashBytes = 0;
    // A cancel stopped it: `notReached` stayed where they were (not reached, or cut short inside).
    bool cancelled = false;
    std::vector<std::string> notReached;
    // What the administrator retry refused (also in `failed`): no longer the item that was checked.
    std::vector<std::string> adminRefused;
    static DeleteResult fromMap(const wire::Value& map);
    bool operator==(const DeleteResult&) const = default;
};

}  // namespace velarin::app
