#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "protocol/codec.h"
#include "protocol/names.h"
#include "protocol/scanned.h"

// The answers of the channel methods and the records they hold, each with its keys listed once (see
// codec.h). Texts are byte strings as the host sent them: a path stays the exact bytes that name the file.
// A member that only some answers carry is listed with `when` and a bit of the record's `keys`; records
// compare equal by their values, whatever keys they came with.
namespace velarin::protocol {

// One progress event: {task, path, count, bytes}.
struct ScanProgress {
    std::string task;
    std::string path;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::task, s.task), v(key::path, s.path), v(key::count, s.count), v(key::bytes, s.bytes);
    }
    bool operator==(const ScanProgress&) const = default;
};

// A scan whose folder could not be walked at all: "not-found", "not-a-folder", "permission-denied" or
// "unreadable", the folder as asked and the system's text. The whole answer of such a scan.
struct RootError {
    std::string error;
    std::string path;
    std::string message;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::error, s.error), v(key::path, s.path), v(key::message, s.message);
    }
    bool operator==(const RootError&) const = default;
};

// Folders a scan could not read: how many, and the first few with the system's reason.
struct UnreadableFolder {
    std::string path;
    std::string error;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::path, s.path), v(key::error, s.error);
    }
    bool operator==(const UnreadableFolder&) const = default;
};
struct Unreadable {
    std::int64_t count = 0;
    std::vector<UnreadableFolder> paths;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::count, s.count), v(key::paths, s.paths);
    }
    bool operator==(const Unreadable&) const = default;
};

// One file or folder of a junk category, a large-file list, a duplicate group or an application's
// leftovers. Which keys it carries depends on the answer: see `keys`.
struct FileItem {
    // The keys beyond path, name and size that this item carries.
    enum Key : std::uint32_t {
        kExt = 1u << 0,
        kModified = 1u << 1,
        kIsDir = 1u << 2,
        kWeak = 1u << 3,
        kDevice = 1u << 4,  // device and inode
        kTimes = 1u << 5,   // changedNs and modifiedNs
        kNeedsAdmin = 1u << 6,
    };

    std::string path;
    std::string name;
    std::string ext;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // whole seconds
    bool isDir = false;
    bool weak = false;  // a leftover matched to its application only weakly
    // The flags and `keys` side by side, with no padding between: a scan's answer holds a million items.
    bool hasIdentity = false;  // see `device`
    bool needsAdmin = false;   // only an administrator could remove all of it
    std::uint32_t keys = 0;
    // The item as its scan saw it, sent back when it is deleted so the host can tell it is still that
    // file: device and inode for junk items; for a copy of a duplicate group its times too (`hasIdentity`
    // when all four came). Zero when the answer carried none.
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;
    // The space the file takes on disk, when the host says ("onDisk"); for a sparse file far less than
    // its length. What deleting it frees.
    std::optional<std::int64_t> onDisk;

    std::int64_t space() const { return onDisk.value_or(size); }
    // The modification time to the nanosecond, or the whole second when the host sent no more.
    std::int64_t modifiedPrecise() const { return hasIdentity ? modifiedNs : modified * 1'000'000'000; }

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::path, s.path), v(key::name, s.name), v(key::size, s.size), v(key::onDisk, s.onDisk);
        v.when(s.keys, kExt, key::ext, s.ext);
        v.when(s.keys, kModified, key::modified, s.modified);
        v.when(s.keys, kIsDir, key::isDir, s.isDir);
        v.when(s.keys, kWeak, key::weak, s.weak);
        v.when(s.keys, kDevice, key::device, s.device);
        v.when(s.keys, kDevice, key::inode, s.inode);
        v.when(s.keys, kTimes, key::changedNs, s.changedNs);
        v.when(s.keys, kTimes, key::modifiedNs, s.modifiedNs);
        v.when(s.keys, kNeedsAdmin, key::needsAdmin, s.needsAdmin);
    }
    // The identity counts only when all four of its keys came.
    void decoded();
    // The values, without `keys`.
    auto tied() const {
        return std::tie(path, name, ext, size, modified, isDir, weak, device, inode, changedNs, modifiedNs,
                        hasIdentity, needsAdmin, onDisk);
    }
    bool operator==(const FileItem& o) const { return tied() == o.tied(); }
};

// ---- scanJunk

struct JunkCategory {
    std::string id;
    std::int64_t size = 0;
    std::vector<FileItem> items;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::id, s.id), v(key::size, s.size), v(key::items, s.items);
    }
    bool operator==(const JunkCategory&) const = default;
};

struct ScanJunkAnswer {
    std::vector<JunkCategory> categories;  // in table order, each largest item first
    std::int64_t total = 0;                // bytes of every category
    std::int64_t count = 0;                // items of every category
    std::vector<std::string> warnings;     // places left out on purpose, and why
    std::int64_t excluded = 0;             // entries left out by the user's exclusions
    Unreadable unreadable;
    bool cancelled = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::categories, s.categories), v(key::total, s.total), v(key::count, s.count);
        v(key::warnings, s.warnings), v(key::excluded, s.excluded), v(key::unreadable, s.unreadable);
        v(key::cancelled, s.cancelled);
    }
    bool operator==(const ScanJunkAnswer&) const = default;
};

// ---- scanLargeFiles

struct LargeFiles {
    std::vector<FileItem> items;     // largest first, at most 400
    std::int64_t scanned = 0;        // regular files looked at
    std::int64_t matched = 0;        // how many qualified before the list was cut
    std::int64_t hiddenSkipped = 0;  // hidden folders not entered
    std::int64_t excluded = 0;       // entries left out by the user's exclusions
    Unreadable unreadable;
    bool cancelled = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::items, s.items), v(key::scanned, s.scanned), v(key::matched, s.matched);
        v(key::hiddenSkipped, s.hiddenSkipped), v(key::excluded, s.excluded), v(key::unreadable, s.unreadable);
        v(key::cancelled, s.cancelled);
    }
    bool operator==(const LargeFiles&) const = default;
};
using ScanLargeFilesAnswer = std::variant<RootError, LargeFiles>;

// ---- scanDuplicates

// A copy of a duplicate group that already shares all its data with an earlier copy (a reflink): their
// positions in the group.
struct SharedCopy {
    std::int64_t copy = 0;
    std::int64_t with = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::copy, s.copy), v(key::with, s.with);
    }
    bool operator==(const SharedCopy&) const = default;
};

struct DuplicateGroup {
    std::int64_t size = 0;    // of each copy
    std::int64_t wasted = 0;  // what deleting all copies but one would free (data already shared not counted)
    std::string hash;
    std::vector<FileItem> files;
    std::vector<SharedCopy> shares;  // by copy; none when no copy shares its data
    // Set when the group's copies are folders alike (the window lists a FolderGroup as a group of
    // folders): what a deletion sends back of them. Not on the wire as such.
    std::optional<ScannedFolders> folders;
    enum Key : std::uint32_t { kShares = 1u << 0 };
    std::uint32_t keys = 0;  // kShares: "shares" came (the host sends it only when a copy shares its data)
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::size, s.size), v(key::wasted, s.wasted), v(key::hash, s.hash), v(key::files, s.files);
        v.when(s.keys, kShares, key::shares, s.shares);
    }
    // The position of the earlier copy whose data the copy at `i` already shares; nothing when it shares none.
    std::optional<std::size_t> sharesWith(std::size_t i) const {
        for (const SharedCopy& s : shares)
            if (s.copy == static_cast<std::int64_t>(i) && s.with >= 0 && s.with < s.copy)
                return static_cast<std::size_t>(s.with);
        return std::nullopt;
    }
    bool operator==(const DuplicateGroup&) const = default;
};

// Folders that hold the same tree: the same names with the same contents, recursively (times ignored).
struct FolderGroup {
    std::vector<std::string> paths;   // by path
    std::int64_t size = 0;            // bytes of the files of one folder
    std::int64_t files = 0;           // files in one folder
    std::int64_t wasted = 0;          // size × (folders − 1)
    std::string hash;                 // of the tree
    // Per folder, what its entries were when it was read (a digest of their identities): a deletion
    // removes a folder only while it is still exactly that. `checkedNs`: the latest status change of
    // anything in the folders then; what changed later is what a refusal names.
    std::vector<std::string> states;
    std::int64_t checkedNs = 0;
    // Per folder, the latest modification of anything in it, in whole seconds: what keep-newest goes by.
    std::vector<std::int64_t> modified;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::paths, s.paths), v(key::size, s.size), v(key::files, s.files), v(key::wasted, s.wasted);
        v(key::hash, s.hash), v(key::states, s.states), v(key::checkedNs, s.checkedNs), v(key::modified, s.modified);
    }
    bool operator==(const FolderGroup&) const = default;
};

struct Duplicates {
    std::vector<FolderGroup> folderGroups;  // most wasted first; their files are in no group below
    std::vector<DuplicateGroup> groups;  // most wasted first
    std::int64_t scanned = 0;
    std::int64_t wasted = 0;
    std::int64_t excluded = 0;  // entries left out by the user's exclusions
    Unreadable unreadable;
    bool cancelled = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::folderGroups, s.folderGroups), v(key::groups, s.groups), v(key::scanned, s.scanned);
        v(key::wasted, s.wasted), v(key::excluded, s.excluded), v(key::unreadable, s.unreadable);
        v(key::cancelled, s.cancelled);
    }
    bool operator==(const Duplicates&) const = default;
};
using ScanDuplicatesAnswer = std::variant<RootError, Duplicates>;

// ---- analyzeDisk

struct DiskNode {
    std::string name;
    std::string path;
    std::int64_t size = 0;   // space on disk below the node
    std::int64_t files = 0;  // files below the node
    bool isDir = false;
    bool isOther = false;  // the node that stands for the small remainder of a level
    std::vector<DiskNode> children;
    bool incomplete = false;  // it, or a folder inside it, could not be read
    // The node as the analysis saw it (one status of it), sent back when it is deleted so the host can
    // tell it is still that item; all four with kIdentity, none without (the "…" node has none).
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;

    enum Key : std::uint32_t { kIsOther = 1u << 0, kIncomplete = 1u << 1, kChildren = 1u << 2, kIdentity = 1u << 3 };
    std::uint32_t keys = 0;

    bool hasIdentity() const { return (keys & kIdentity) != 0; }

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::name, s.name), v(key::path, s.path), v(key::size, s.size), v(key::files, s.files);
        v(key::isDir, s.isDir);
        v.when(s.keys, kIsOther, key::isOther, s.isOther);
        v.when(s.keys, kChildren, key::children, s.children);
        v.when(s.keys, kIncomplete, key::incomplete, s.incomplete);
        v.when(s.keys, kIdentity, key::device, s.device);
        v.when(s.keys, kIdentity, key::inode, s.inode);
        v.when(s.keys, kIdentity, key::changedNs, s.changedNs);
        v.when(s.keys, kIdentity, key::modifiedNs, s.modifiedNs);
    }
    // The values, without `keys`.
    auto tied() const {
        return std::tie(name, path, size, files, isDir, isOther, children, incomplete, device, inode, changedNs, modifiedNs);
    }
    bool operator==(const DiskNode& o) const { return tied() == o.tied(); }
};

// The root node's own keys, with what the walk says beside them.
struct DiskUsage {
    DiskNode root;
    std::int64_t scanned = 0;
    std::int64_t excluded = 0;  // entries left out by the user's exclusions
    Unreadable unreadable;
    bool cancelled = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        DiskNode::fields(s.root, v);
        v(key::scanned, s.scanned), v(key::excluded, s.excluded), v(key::unreadable, s.unreadable);
        v(key::cancelled, s.cancelled);
    }
    bool operator==(const DiskUsage&) const = default;
};
using AnalyzeDiskAnswer = std::variant<RootError, DiskUsage>;

// ---- listApps, appLeftovers, uninstallApp

struct AppInfo {
    std::string name;
    std::string path;
    std::string bundleId;
    std::string version;
    std::int64_t size = 0;
    bool isApple = false;
    std::optional<std::string> icon;  // PNG bytes; Base64 text on the wire, "" for none
    std::int64_t modified = 0;
    bool packageOnly = false;   // an installed package that shows no application (path "dpkg:NAME")
    std::string removeCommand;  // what uninstalling it runs; empty when it is deleted as files
    // The application's file or folder as the listing saw it, when `path` names one; sent back when it is
    // removed so the host can tell it is still that item.
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;
    enum Key : std::uint32_t { kIdentity = 1u << 0 };
    std::uint32_t keys = 0;
    bool hasIdentity() const { return (keys & kIdentity) != 0; }
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::name, s.name), v(key::path, s.path), v(key::bundleId, s.bundleId), v(key::version, s.version);
        v(key::size, s.size), v(key::isApple, s.isApple), v(key::modified, s.modified);
        v.base64(key::icon, s.icon);
        v(key::packageOnly, s.packageOnly), v(key::removeCommand, s.removeCommand);
        v.when(s.keys, kIdentity, key::device, s.device);
        v.when(s.keys, kIdentity, key::inode, s.inode);
        v.when(s.keys, kIdentity, key::changedNs, s.changedNs);
        v.when(s.keys, kIdentity, key::modifiedNs, s.modifiedNs);
    }
    bool operator==(const AppInfo&) const = default;
};

struct ListAppsAnswer {
    std::vector<AppInfo> apps;  // largest first
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::apps, s.apps);
    }
    bool operator==(const ListAppsAnswer&) const = default;
};

struct AppLeftoversAnswer {
    std::vector<FileItem> items;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::items, s.items);
    }
    bool operator==(const AppLeftoversAnswer&) const = default;
};

// ---- deleteItems, uninstallApp, emptyTrash

struct DeleteAnswer {
    std::int64_t freed = 0;
    std::vector<std::string> failed;  // paths not removed
    bool ok = true;                   // only sent when false
    std::string error;
    std::vector<std::string> inTrash;
    std::int64_t inTrashBytes = 0;
    // A cancel stopped it: `notReached` stayed where they were (not reached, or cut short inside).
    bool cancelled = false;
    std::vector<std::string> notReached;
    // What the administrator retry refused (also in `failed`): no longer the item that was checked.
    std::vector<std::string> adminRefused;
    std::vector<std::string> adminRemoved;

    enum Key : std::uint32_t {
        kOk = 1u << 0,
        kCancelled = 1u << 1,  // cancelled and notReached
        kAdmin = 1u << 2,      // adminRemoved and adminRefused: the retry ran
        kError = 1u << 3,
        kTrash = 1u << 4,      // inTrash and inTrashBytes
    };
    std::uint32_t keys = kError | kTrash;

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::freed, s.freed), v(key::failed, s.failed);
        v.when(s.keys, kOk, key::ok, s.ok);
        v.when(s.keys, kError, key::error, s.error);
        v.when(s.keys, kTrash, key::inTrash, s.inTrash);
        v.when(s.keys, kTrash, key::inTrashBytes, s.inTrashBytes);
        v.when(s.keys, kCancelled, key::cancelled, s.cancelled);
        v.when(s.keys, kCancelled, key::notReached, s.notReached);
        v.when(s.keys, kAdmin, key::adminRemoved, s.adminRemoved);
        v.when(s.keys, kAdmin, key::adminRefused, s.adminRefused);
    }
    // The values, without `keys`.
    auto tied() const {
        return std::tie(freed, failed, ok, error, inTrash, inTrashBytes, cancelled, notReached, adminRefused, adminRemoved);
    }
    bool operator==(const DeleteAnswer& o) const { return tied() == o.tied(); }
};

// ---- linkCopies

struct LinkAnswer {
    std::vector<std::string> linked;  // now share the kept copy's data, in the order asked
    std::int64_t freed = 0;           // space on disk given back
    std::vector<std::string> failed;  // left exactly as they were
    std::string error;                // why, for the first few, one per line
    bool cancelled = false;
    std::vector<std::string> notReached;  // left as they were by a cancel
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::linked, s.linked), v(key::freed, s.freed), v(key::failed, s.failed), v(key::error, s.error);
        v(key::cancelled, s.cancelled), v(key::notReached, s.notReached);
    }
    bool operator==(const LinkAnswer&) const = default;
};

// ---- sizeOf

struct SizeOfAnswer {
    std::int64_t size = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::size, s.size);
    }
    bool operator==(const SizeOfAnswer&) const = default;
};

// ---- systemInfo

struct DiskInfo {
    std::string name;
    std::int64_t total = 0;
    std::int64_t free = 0;
    std::int64_t used = 0;
    bool isSystem = false;
    std::string path;
    bool isRemovable = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::name, s.name), v(key::total, s.total), v(key::free, s.free), v(key::used, s.used);
        v(key::isSystem, s.isSystem), v(key::path, s.path), v(key::isRemovable, s.isRemovable);
    }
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
    std::vector<DiskInfo> disks;  // the system volume first
    std::int64_t memUsed = 0;
    std::string home;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::os, s.os), v(key::osVersion, s.osVersion), v(key::host, s.host), v(key::user, s.user);
        v(key::cpu, s.cpu), v(key::arch, s.arch), v(key::cores, s.cores), v(key::memTotal, s.memTotal);
        v(key::uptime, s.uptime), v(key::disks, s.disks), v(key::memUsed, s.memUsed), v(key::home, s.home);
    }
    // The system volume, else the first one; nothing without volumes.
    std::optional<DiskInfo> systemDisk() const;
    bool operator==(const SystemInfo&) const = default;
};

// ---- memoryInfo, optimizeMemory

struct ProcInfo {
    std::string name;
    std::int64_t mem = 0;  // resident bytes
    std::int64_t pid = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::name, s.name), v(key::mem, s.mem), v(key::pid, s.pid);
    }
    bool operator==(const ProcInfo&) const = default;
};

struct MemoryInfo {
    std::int64_t total = 0;
    std::int64_t used = 0;
    std::int64_t free = 0;
    std::int64_t cached = 0;
    std::int64_t wired = 0;
    std::int64_t compressed = 0;
    std::int64_t pressure = 0;  // percent of total in use
    std::vector<ProcInfo> topProcesses;
    // "purge": the system's purge tool frees inactive memory; "dropCaches": the system hands cache back on
    // demand, and dropping it is a separate choice with a cost.
    std::string release;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::total, s.total), v(key::used, s.used), v(key::free, s.free), v(key::cached, s.cached);
        v(key::wired, s.wired), v(key::compressed, s.compressed), v(key::pressure, s.pressure);
        v(key::topProcesses, s.topProcesses), v(key::release, s.release);
    }
    bool operator==(const MemoryInfo&) const = default;
};

struct OptimizeMemoryAnswer {
    bool ok = false;
    std::string error;
    std::int64_t freed = 0;
    std::int64_t cacheDropped = 0;  // sent when caches were dropped
    std::int64_t before = 0;        // used memory before and after
    std::int64_t after = 0;
    bool needsConsent = false;  // sent when nothing ran for want of the user's consent

    enum Key : std::uint32_t { kCacheDropped = 1u << 0, kNeedsConsent = 1u << 1 };
    std::uint32_t keys = 0;

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::ok, s.ok), v(key::error, s.error), v(key::freed, s.freed), v(key::before, s.before);
        v(key::after, s.after);
        v.when(s.keys, kCacheDropped, key::cacheDropped, s.cacheDropped);
        v.when(s.keys, kNeedsConsent, key::needsConsent, s.needsConsent);
    }
    bool operator==(const OptimizeMemoryAnswer& o) const {
        return std::tie(ok, error, freed, cacheDropped, before, after, needsConsent) ==
               std::tie(o.ok, o.error, o.freed, o.cacheDropped, o.before, o.after, o.needsConsent);
    }
};

// ---- listStartupItems, setStartupItem, removeStartupItem

struct StartupItem {
    std::string id;    // with `kind`, what names the item to the host
    std::string name;
    std::string path;
    std::string kind;  // "userAgent", "globalAgent", "daemon" or "loginItem"
    bool enabled = false;
    bool editable = false;
    bool switchable = false;  // a login item that has a switch too (a Linux autostart entry of the user's)
    bool runAtLoad = false;

    enum Key : std::uint32_t { kSwitchable = 1u << 0 };
    std::uint32_t keys = 0;

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::id, s.id), v(key::name, s.name), v(key::path, s.path), v(key::kind, s.kind);
        v(key::enabled, s.enabled), v(key::editable, s.editable), v(key::runAtLoad, s.runAtLoad);
        v.when(s.keys, kSwitchable, key::switchable, s.switchable);
    }
    bool operator==(const StartupItem& o) const {
        return std::tie(id, name, path, kind, enabled, editable, switchable, runAtLoad) ==
               std::tie(o.id, o.name, o.path, o.kind, o.enabled, o.editable, o.switchable, o.runAtLoad);
    }
};

struct ListStartupItemsAnswer {
    std::vector<StartupItem> items;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::items, s.items);
    }
    bool operator==(const ListStartupItemsAnswer&) const = default;
};

// The answer of setStartupItem and removeStartupItem.
struct StartupChangeAnswer {
    bool ok = false;
    std::string error;
    std::string output;  // what launchctl printed, for a user's own agent

    enum Key : std::uint32_t { kError = 1u << 0, kOutput = 1u << 1 };
    std::uint32_t keys = kError;

    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::ok, s.ok);
        v.when(s.keys, kError, key::error, s.error);
        v.when(s.keys, kOutput, key::output, s.output);
    }
    bool operator==(const StartupChangeAnswer& o) const {
        return std::tie(ok, error, output) == std::tie(o.ok, o.error, o.output);
    }
};

// An answer an engine keeps in its own compact form and writes to the wire itself, once, as the channel
// sends it: a disk tree of tens of thousands of folders is never built as records first. `Record` is what
// the encoding decodes as on the other side; the report is shared, never copied.
template <typename Record>
class Compact {
public:
    template <typename Report>
    Compact(std::shared_ptr<const Report> report, wire::Value (*write)(const Report&))
        : write_([report = std::move(report), write] { return write(*report); }) {}
    wire::Value encode() const { return write_(); }

private:
    std::function<wire::Value()> write_;
};

template <typename Record>
wire::Value encode(const Compact<Record>& answer) {
    return answer.encode();
}

// analyzeDisk as the disk analyser answers it.
using CompactDiskUsage = std::variant<RootError, Compact<DiskUsage>>;
// scanDuplicates as the duplicates finder answers it.
using CompactDuplicates = std::variant<RootError, Compact<Duplicates>>;

// A scan's answer: its root error when it has one (a non-empty "error"), else what it found.
template <typename Found>
std::variant<RootError, Found> decodeScan(const wire::Value& answer) {
    RootError error = decode<RootError>(answer);
    if (!error.error.empty()) return error;
    return decode<Found>(answer);
}

namespace detail {
// A scan's answer read in one pass: the root error's keys and the findings' side by side.
template <typename Found>
struct ScanAnswer {
    RootError error;
    Found found;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        RootError::fields(s.error, v);
        Found::fields(s.found, v);
    }
    void decoded() {
        finish(error);
        finish(found);
    }
};
}  // namespace detail

// The same, read from a checked encoding without building it as a Value first.
// As with a value, a root error that reads is answered whatever the findings hold; a root error that does
// not read fails first.
template <typename Found>
std::variant<RootError, Found> decodeScan(wire::StandardCodec::Cursor answer) {
    using Cursor = wire::StandardCodec::Cursor;
    if (answer.next() != Cursor::Kind::Map) return decode<Found>(answer);
    detail::ScanAnswer<Found> read;
    const std::optional<detail::Failure> failed = detail::readEntriesNoting(answer, answer.map(), read);
    const int rootMembers = detail::KeyTable::of<RootError>().members;
    if (failed && failed->member < rootMembers) std::rethrow_exception(failed->error);
    if (!read.error.error.empty()) return std::move(read.error);
    if (failed) std::rethrow_exception(failed->error);
    return std::move(read.found);
}

template <typename... T>
wire::Value encode(const std::variant<T...>& answer) {
    return std::visit([](const auto& a) { return encode(a); }, answer);
}

}  // namespace velarin::protocol
