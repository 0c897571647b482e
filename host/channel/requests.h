#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/channel/arguments.h"

namespace velarin {

// One typed request per channel method, read from the call's arguments with their defaults.
namespace request {

struct ScanJunk { bool operator==(const ScanJunk&) const = default; };
struct ScanLargeFiles {
    std::string root;
    std::int64_t minSize = 104857600;
    bool hidden = false;  // also walk hidden files and folders
    bool operator==(const ScanLargeFiles&) const = default;
};
struct ScanDuplicates {
    std::string root;
    std::int64_t minSize = 1048576;
    bool operator==(const ScanDuplicates&) const = default;
};
struct ListApps { bool operator==(const ListApps&) const = default; };
struct AppLeftovers {
    std::string bundleId;
    std::string name;
    bool operator==(const AppLeftovers&) const = default;
};
// Always runs with administrator rights allowed.
struct UninstallApp {
    std::vector<std::string> paths;
    bool toTrash = false;
    bool operator==(const UninstallApp&) const = default;
};
struct AnalyzeDisk {
    std::string path;
    std::int64_t depth = 3;
    bool operator==(const AnalyzeDisk&) const = default;
};
struct DeleteItems {
    std::vector<std::string> paths;
    bool toTrash = false;
    bool allowAdmin = true;
    std::vector<CopyGroup> groups;  // duplicates, re-checked against their scan before deletion
    std::vector<ScannedItem> junk;  // junk items, each admitted again by the junk rules before deletion
    bool operator==(const DeleteItems&) const = default;
};
struct EmptyTrash { bool operator==(const EmptyTrash&) const = default; };
struct SizeOf {
    std::string path;
    bool operator==(const SizeOf&) const = default;
};

struct SystemInfo { bool operator==(const SystemInfo&) const = default; };
struct MemoryInfo { bool operator==(const MemoryInfo&) const = default; };
struct OptimizeMemory {
    bool dropCaches = false;  // consent to drop every cache of the machine: only a boolean true gives it
    bool operator==(const OptimizeMemory&) const = default;
};
struct ListStartupItems { bool operator==(const ListStartupItems&) const = default; };
struct SetStartupItem {
    std::string id;
    std::string kind;
    bool enabled = true;
    bool operator==(const SetStartupItem&) const = default;
};
struct RemoveStartupItem {
    std::string id;
    std::string kind;
    bool operator==(const RemoveStartupItem&) const = default;
};

}  // namespace request

// Served one at a time on the work queue, in arrival order.
using WorkRequest = std::variant<request::ScanJunk, request::ScanLargeFiles, request::ScanDuplicates,
                                 request::ListApps, request::AppLeftovers, request::UninstallApp,
                                 request::AnalyzeDisk, request::DeleteItems, request::EmptyTrash,
                                 request::SizeOf>;

// Served on the concurrent info queue.
using InfoRequest = std::variant<request::SystemInfo, request::MemoryInfo, request::OptimizeMemory,
                                 request::ListStartupItems, request::SetStartupItem,
                                 request::RemoveStartupItem>;

bool isInfoMethod(std::string_view method);

// The task name a work method reports its progress under, which `cancel` takes to stop that work alone;
// empty for the methods that have none (sizeOf, appLeftovers, unknown names).
std::string_view workTask(std::string_view method);
// True for the six names `workTask` answers.
bool isWorkTask(std::string_view name);

// The task name `cancel` stops an info method by ("memory" for the memory release); empty for the rest.
std::string_view infoTask(std::string_view method);

// The task `cancel` names ("junk", "large", "dupes", "disk", "apps", "delete"); nothing when the argument
// is missing, empty or not a string, and the cancel then stops whatever work runs.
std::optional<std::string> readCancelTask(const Arguments& args);

// Nothing when `method` names no work method. `home` is the default root of the scans. Throws
// `ArgumentError` for a deletion whose paths or groups cannot be read.
std::optional<WorkRequest> readWorkRequest(std::string_view method, const Arguments& args, const std::string& home);

// Nothing when `method` names no info method.
std::optional<InfoRequest> readInfoRequest(std::string_view method, const Arguments& args);

}  // namespace velarin
