#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/codec.h"
#include "protocol/names.h"
#include "protocol/records.h"
#include "protocol/remembered.h"
#include "protocol/scanned.h"

// The arguments of each channel method. `read` takes them from a call: a missing argument takes its
// default; a scan's argument of the wrong type, and what deletes or widens rights that cannot be read the
// safe way, throw ArgumentError; `encode` writes what a caller sends, leaving out what has its default.
namespace velarin::protocol::request {

// The folders of a scan of several: "roots", a non-empty list of strings, when sent (the first becomes the
// root, the rest `more`); else "root" alone, the home folder when that is missing. A "roots" of another
// shape throws ArgumentError: a scan of something else than what was asked would pass for its answer.
void readRoots(const Arguments& args, const std::string& home, std::string& root, std::vector<std::string>& more);
// `root` followed by `more`.
std::vector<std::string> withMore(const std::string& root, const std::vector<std::string>& more);


// `exclude` on the scans that walk: the user's exclusions (names and absolute paths, patterns allowed), sent
// as stored; anything but a list of texts is refused (ArgumentError) rather than scanning what was excluded.
struct ScanJunk {
    static constexpr std::string_view method = method::scanJunk;
    std::vector<std::string> exclude;
    static ScanJunk read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const ScanJunk&) const = default;
};

struct ScanLargeFiles {
    static constexpr std::string_view method = method::scanLargeFiles;
    std::string root;  // the home folder when not sent
    std::int64_t minSize = 104857600;
    bool hidden = false;  // also walk hidden files and folders
    // One of kFileTypes: only files of that type are kept, before the list is cut. Empty or "all": every file.
    std::string type;
    std::vector<std::string> more;  // further folders scanned with `root` as one (sent as "roots")
    std::vector<std::string> roots() const { return withMore(root, more); }
    // Throws ArgumentError for a type name that is not one of kFileTypes, or for "roots" that is not a
    // list of folders (see readRoots).
    std::vector<std::string> exclude;
    static ScanLargeFiles read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const ScanLargeFiles&) const = default;
};

struct ScanDuplicates {
    static constexpr std::string_view method = method::scanDuplicates;
    std::string root;
    std::int64_t minSize = 1048576;
    std::vector<std::string> more;  // further folders compared with `root` as one (sent as "roots")
    std::vector<std::string> roots() const { return withMore(root, more); }
    // Throws ArgumentError for "roots" that is not a list of folders (see readRoots).
    std::vector<std::string> exclude;
    bool cache = true;  // digests read before of files whose status is unchanged may serve
    static ScanDuplicates read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const ScanDuplicates&) const = default;
};

struct ListApps {
    static constexpr std::string_view method = method::listApps;
    static ListApps read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const ListApps&) const = default;
};

struct AppLeftovers {
    static constexpr std::string_view method = method::appLeftovers;
    std::string bundleId;
    std::string name;
    static AppLeftovers read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const AppLeftovers&) const = default;
};

// Always runs with administrator rights allowed.
struct UninstallApp {
    static constexpr std::string_view method = method::uninstallApp;
    std::vector<std::string> paths;  // the application first, then the leftovers chosen with it
    bool toTrash = false;
    std::vector<SeenItem> seen;  // what the listing showed of each path, checked again before it goes
    static UninstallApp read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const UninstallApp&) const = default;
};

struct AnalyzeDisk {
    static constexpr std::string_view method = method::analyzeDisk;
    std::string path;  // empty: the home folder
    std::int64_t depth = 3;
    std::vector<std::string> exclude;
    static AnalyzeDisk read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const AnalyzeDisk&) const = default;
};

// The newest saved analysis of `path` (empty: the home folder) at least `depth` levels deep, made with the
// same exclusions; answered from the store without walking.
struct SavedDiskUsage {
    static constexpr std::string_view method = method::savedDiskUsage;
    std::string path;
    std::int64_t depth = 3;
    std::vector<std::string> exclude;
    static SavedDiskUsage read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const SavedDiskUsage&) const = default;
};

// Analyses `path` now (saving it like analyzeDisk) and answers the folders, `depth` levels down, whose
// size differs from the newest analysis made at or before `since` (seconds since the epoch; 0: the
// last one) with the same exclusions.
struct DiskChanges {
    static constexpr std::string_view method = method::diskChanges;
    std::string path;  // empty: the home folder
    std::int64_t depth = 1;
    std::int64_t since = 0;
    std::vector<std::string> exclude;
    static DiskChanges read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const DiskChanges&) const = default;
};

// Forgets every saved analysis, its history and the duplicates' digests.
struct ForgetRemembered {
    static constexpr std::string_view method = method::forgetRemembered;
    static ForgetRemembered read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const ForgetRemembered&) const = default;
};

struct DeleteItems {
    static constexpr std::string_view method = method::deleteItems;
    std::vector<std::string> paths;
    bool toTrash = false;
    bool allowAdmin = true;
    std::vector<CopyGroup> groups;  // duplicates, re-checked against their scan before deletion
    std::vector<ScannedItem> junk;  // junk items, each admitted again by the junk rules before deletion
    // The items as the user saw them (disk nodes, large files): each path must still be that item. When
    // any identity is sent, every path must come with one (here, in `groups` or in `junk`).
    std::vector<SeenItem> seen;
    // Exclusions of this request, held beside the user's stored ones: nothing excluded, and no folder
    // holding something excluded, is deleted.
    std::vector<std::string> exclude;
    std::vector<ScannedFolders> folderGroups;  // folders alike, re-checked against their scan before deletion
    static DeleteItems read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const DeleteItems&) const = default;
};

// Replaces copies of duplicate groups by links to the copy each group keeps (see deletion::linkCopies).
struct LinkCopies {
    static constexpr std::string_view method = method::linkCopies;
    std::vector<std::string> paths;  // the copies to replace
    std::string kind;                // "hard" or "reflink"
    std::vector<CopyGroup> groups;   // every group a path belongs to, as scanned
    std::vector<std::string> exclude;  // held beside the stored exclusions: nothing excluded is replaced
    std::vector<ScannedFolders> folderGroups;  // folders alike: each asked for is replaced file by file
    // Throws ArgumentError for paths or groups that cannot be read, or a kind that is neither: nothing is
    // replaced on a guess.
    static LinkCopies read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const LinkCopies&) const = default;
};

struct EmptyTrash {
    static constexpr std::string_view method = method::emptyTrash;
    static EmptyTrash read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const EmptyTrash&) const = default;
};

struct SizeOf {
    static constexpr std::string_view method = method::sizeOf;
    std::string path;
    static SizeOf read(const Arguments&, const std::string& home);
    wire::Value encode() const;
    bool operator==(const SizeOf&) const = default;
};

struct SystemInfo {
    static constexpr std::string_view method = method::systemInfo;
    static SystemInfo read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const SystemInfo&) const = default;
};

struct MemoryInfo {
    static constexpr std::string_view method = method::memoryInfo;
    static MemoryInfo read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const MemoryInfo&) const = default;
};

struct OptimizeMemory {
    static constexpr std::string_view method = method::optimizeMemory;
    bool dropCaches = false;  // consent to drop every cache of the machine: only a boolean true gives it
    static OptimizeMemory read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const OptimizeMemory&) const = default;
};

struct ListStartupItems {
    static constexpr std::string_view method = method::listStartupItems;
    static ListStartupItems read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const ListStartupItems&) const = default;
};

struct SetStartupItem {
    static constexpr std::string_view method = method::setStartupItem;
    std::string id;
    std::string kind;
    bool enabled = true;
    static SetStartupItem read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const SetStartupItem&) const = default;
};

struct RemoveStartupItem {
    static constexpr std::string_view method = method::removeStartupItem;
    std::string id;
    std::string kind;
    static RemoveStartupItem read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const RemoveStartupItem&) const = default;
};

// `cancel`: the task to stop; empty (missing, empty or not a string) stops whatever work runs.
struct Cancel {
    static constexpr std::string_view method = method::cancel;
    std::string task;
    static Cancel read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const Cancel&) const = default;
};

// `revealPath`, `openPath`: nothing to do without a string path.
struct PathAction {
    std::optional<std::string> path;
    static PathAction read(const Arguments&);
    wire::Value encode() const;
    bool operator==(const PathAction&) const = default;
};

// Duplicate groups as their scan saw them: a list of lists of maps {"path", "size", "modified"}, each
// with all of "device", "inode", "changedNs" and "modifiedNs" or none of them. Missing: empty. Anything
// else (a wrong type, part of an identity) throws `ArgumentError`.
std::vector<CopyGroup> readCopyGroups(const Arguments& args, std::string_view key);
wire::Value encodeCopyGroups(const std::vector<CopyGroup>& groups);
// Folder groups as their scan saw them: a list of maps {"paths", "states" (one per path), "checkedNs"}.
// Missing: empty. Anything else throws `ArgumentError`.
std::vector<ScannedFolders> readScannedFolders(const Arguments& args, std::string_view key);
wire::Value encodeScannedFolders(const std::vector<ScannedFolders>& groups);
// The folders of a group as a deletion sends them back.
ScannedFolders asScanned(const FolderGroup& group);
// A list of {"path", "device", "inode"} maps; anything else throws, so that nothing is deleted.
// The copies of a duplicate group as a deletion sends them back: each file's path, size, modification
// time and, when the scan gave it, its identity; the host refuses a copy without one.
CopyGroup asScanned(const std::vector<FileItem>& files);
// A junk item as a clean sends it back: path, device and inode.
ScannedItem asScanned(const FileItem& item);
std::vector<ScannedItem> readScannedItems(const Arguments& args, std::string_view key);
// A list of {"path", "device", "inode", "changedNs", "modifiedNs"} maps, every key an integer but the path;
// anything else throws, so that nothing is deleted on a guess.
std::vector<SeenItem> readSeenItems(const Arguments& args, std::string_view key);
wire::Value encodeSeenItems(const std::vector<SeenItem>& items);
SeenItem asSeen(const FileItem& item);
SeenItem asSeen(const DiskNode& node);
SeenItem asSeen(const AppInfo& app);
wire::Value encodeScannedItems(const std::vector<ScannedItem>& items);

}  // namespace velarin::protocol::request

namespace velarin::protocol {

// Served one at a time on the work queue, in arrival order.
using WorkRequest = std::variant<request::ScanJunk, request::ScanLargeFiles, request::ScanDuplicates,
                                 request::ListApps, request::AppLeftovers, request::UninstallApp,
                                 request::AnalyzeDisk, request::DeleteItems, request::EmptyTrash,
                                 request::SizeOf, request::LinkCopies, request::DiskChanges,
                                 request::ForgetRemembered>;

// Served on the concurrent info queue.
using InfoRequest = std::variant<request::SystemInfo, request::MemoryInfo, request::OptimizeMemory,
                                 request::ListStartupItems, request::SetStartupItem,
                                 request::RemoveStartupItem, request::SavedDiskUsage>;

bool isInfoMethod(std::string_view method);

// Nothing when `method` names no work method. `home` is the default root of the scans. Throws
// `ArgumentError` for a deletion whose paths or groups cannot be read.
std::optional<WorkRequest> readWorkRequest(std::string_view method, const Arguments& args, const std::string& home);
// Nothing when `method` names no info method.
std::optional<InfoRequest> readInfoRequest(std::string_view method, const Arguments& args);

// The task name a work method reports its progress under, which `cancel` takes to stop that work alone;
// empty for the methods that have none (sizeOf, appLeftovers, unknown names).
std::string_view workTask(std::string_view method);
// True for the names `workTask` answers.
bool isWorkTask(std::string_view name);
// The task name `cancel` stops an info method by ("memory" for the memory release); empty for the rest.
std::string_view infoTask(std::string_view method);

// What a work or info method answers, as the engines give it. A plain wire value stands for an answer an
// engine still builds as values itself (it is sent as it is).
using Answer = std::variant<wire::Value, ScanJunkAnswer, ScanLargeFilesAnswer, ScanDuplicatesAnswer, AnalyzeDiskAnswer,
                            CompactDiskUsage, CompactDuplicates, ListAppsAnswer, AppLeftoversAnswer, DeleteAnswer, LinkAnswer, SizeOfAnswer, SystemInfo, MemoryInfo,
                            OptimizeMemoryAnswer, ListStartupItemsAnswer, StartupChangeAnswer, DiskChangesAnswer>;
wire::Value encodeAnswer(Answer answer);

}  // namespace velarin::protocol
