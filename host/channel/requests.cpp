#include "host/channel/requests.h"

namespace velarin {

bool isInfoMethod(std::string_view method) {
    return method == "systemInfo" || method == "memoryInfo" || method == "optimizeMemory" ||
           method == "listStartupItems" || method == "setStartupItem" || method == "removeStartupItem";
}

std::string_view workTask(std::string_view method) {
    if (method == "scanJunk") return "junk";
    if (method == "scanLargeFiles") return "large";
    if (method == "scanDuplicates") return "dupes";
    if (method == "analyzeDisk") return "disk";
    if (method == "listApps") return "apps";
    if (method == "deleteItems" || method == "uninstallApp" || method == "emptyTrash") return "delete";
    return {};
}

bool isWorkTask(std::string_view name) {
    return name == "junk" || name == "large" || name == "dupes" || name == "disk" || name == "apps" || name == "delete";
}

std::string_view infoTask(std::string_view method) { return method == "optimizeMemory" ? "memory" : ""; }

std::optional<std::string> readCancelTask(const Arguments& args) {
    std::string task = args.string("task", "");
    if (task.empty()) return std::nullopt;
    return task;
}

std::optional<WorkRequest> readWorkRequest(std::string_view method, const Arguments& args, const std::string& home) {
    using namespace request;
    if (method == "scanJunk") return ScanJunk{};
    if (method == "scanLargeFiles")
        return ScanLargeFiles{args.string("root", home), args.number("minSize", ScanLargeFiles{}.minSize),
                              args.boolean("hidden", false)};
    if (method == "scanDuplicates")
        return ScanDuplicates{args.string("root", home), args.number("minSize", ScanDuplicates{}.minSize)};
    if (method == "listApps") return ListApps{};
    if (method == "appLeftovers") return AppLeftovers{args.string("bundleId", ""), args.string("name", "")};
    if (method == "uninstallApp")
        return UninstallApp{args.strictStringList("paths"), args.strictBoolean("toTrash", false)};
    if (method == "analyzeDisk")
        return AnalyzeDisk{args.string("path", home), args.integer("depth", AnalyzeDisk{}.depth)};
    if (method == "deleteItems")
        return DeleteItems{args.strictStringList("paths"), args.strictBoolean("toTrash", false),
                           args.strictBoolean("allowAdmin", true), args.copyGroups("groups"),
                           args.scannedItems("junk")};
    if (method == "emptyTrash") return EmptyTrash{};
    if (method == "sizeOf") return SizeOf{args.string("path", "")};
    return std::nullopt;
}

std::optional<InfoRequest> readInfoRequest(std::string_view method, const Arguments& args) {
    using namespace request;
    if (method == "systemInfo") return SystemInfo{};
    if (method == "memoryInfo") return MemoryInfo{};
    if (method == "optimizeMemory") return OptimizeMemory{args.strictBoolean("dropCaches", false)};
    if (method == "listStartupItems") return ListStartupItems{};
    if (method == "setStartupItem")
        return SetStartupItem{args.string("id", ""), args.string("kind", ""), args.boolean("enabled", true)};
    if (method == "removeStartupItem") return RemoveStartupItem{args.string("id", ""), args.string("kind", "")};
    return std::nullopt;
}

}  // namespace velarin
