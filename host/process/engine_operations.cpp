#include "host/process/engine_operations.h"

#include <memory>
#include <unordered_map>

#include "host/delete/deleter.h"
#include "host/delete/link_copies.h"
#include "host/platform/locations.h"
#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "host/scan/junk_scanner.h"
#include "host/scan/large_files.h"
#include "host/scan/sizes.h"
#include "host/system/applications.h"
#include "host/system/memory.h"
#include "host/system/startup_items.h"
#include "host/system/system_info.h"

namespace velarin {
namespace {

// Junk items are admitted again by the junk rules just before each goes: the scan may be hours old.
deletion::Veto junkVeto(const std::vector<ScannedItem>& items, OperationContext& context) {
    auto scanned = std::make_shared<std::unordered_map<std::string, ScannedItem>>();
    for (const ScannedItem& item : items) scanned->emplace(item.path, item);
    std::shared_ptr<scan::JunkRecheck> recheck =
        scan::JunkRecheck::forCurrentUser([&context] { return context.isCancelled(); });
    return [scanned, recheck](const std::string& requested, const deletion::Target& target) -> std::optional<std::string> {
        const auto found = scanned->find(requested);
        if (found == scanned->end()) return std::nullopt;
        return recheck->refusal(found->second, target.path, target.st);
    };
}

// The user's exclusions of a scan, checked: one that cannot be meant refuses the scan with its fault in
// words, rather than scanning what the user thought left out.
std::shared_ptr<const scan::Exclusions> exclusionsOf(const std::vector<std::string>& patterns) {
    if (patterns.empty()) return nullptr;
    auto parsed = scan::Exclusions::parse(patterns);
    if (const std::string* fault = std::get_if<std::string>(&parsed)) throw protocol::ArgumentError(*fault);
    return std::make_shared<const scan::Exclusions>(std::move(std::get<scan::Exclusions>(parsed)));
}

}  // namespace

std::optional<protocol::Answer> EngineOperations::work(const WorkRequest& request, OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    if (const auto* r = std::get_if<request::ScanJunk>(&request)) return scan::scanJunk(context, exclusionsOf(r->exclude));
    if (const auto* r = std::get_if<request::ScanLargeFiles>(&request))
        return scan::scanLargeFiles(r->roots(), r->minSize, platform::homeDirectory(), context, r->hidden, r->type,
                                    exclusionsOf(r->exclude));
    if (const auto* r = std::get_if<request::ScanDuplicates>(&request))
        return scan::scanDuplicates(r->roots(), r->minSize, platform::homeDirectory(), context,
                                    exclusionsOf(r->exclude));
    if (const auto* r = std::get_if<request::SizeOf>(&request))
        return protocol::SizeOfAnswer{scan::sizeOf(r->path, cancelled)};
    if (const auto* r = std::get_if<request::AnalyzeDisk>(&request))
        return scan::analyzeDisk(r->path, r->depth, context, exclusionsOf(r->exclude));
    if (const auto* r = std::get_if<request::DeleteItems>(&request)) {
        if (r->junk.empty()) return deletion::deleteItems(r->paths, r->toTrash, r->allowAdmin, context, r->groups);
        return deletion::deleteItems(r->paths, r->toTrash, r->allowAdmin, context, r->groups, junkVeto(r->junk, context));
    }
    if (const auto* r = std::get_if<request::LinkCopies>(&request)) {
        const auto kind = deletion::linkKindNamed(r->kind);
        if (!kind) return std::nullopt;  // the request's reader admits none other
        deletion::LinkOutcome out = deletion::linkCopies(r->paths, *kind, r->groups, context);
        return protocol::LinkAnswer{std::move(out.linked), out.freed,         std::move(out.failed),
                                    std::move(out.error),  out.cancelled, std::move(out.notReached)};
    }
    if (const auto* r = std::get_if<request::UninstallApp>(&request))
        return system::uninstallApp(r->paths, r->toTrash, context);
    if (std::holds_alternative<request::EmptyTrash>(request)) return deletion::emptyTrash(context);
    if (std::holds_alternative<request::ListApps>(request)) return system::listApps(context);
    if (const auto* r = std::get_if<request::AppLeftovers>(&request))
        return system::appLeftovers(r->bundleId, r->name, context);
    return std::nullopt;
}

std::optional<protocol::Answer> EngineOperations::info(const InfoRequest& request, OperationContext& context) {
    if (std::holds_alternative<request::SystemInfo>(request)) return system::systemInfo();
    if (std::holds_alternative<request::MemoryInfo>(request)) return system::memoryInfo();
    if (const auto* r = std::get_if<request::OptimizeMemory>(&request))
        return system::optimizeMemory({.dropCaches = r->dropCaches}, context);
    if (std::holds_alternative<request::ListStartupItems>(request)) return system::listStartupItems();
    if (const auto* r = std::get_if<request::SetStartupItem>(&request))
        return system::setStartupItem(r->id, r->kind, r->enabled);
    if (const auto* r = std::get_if<request::RemoveStartupItem>(&request))
        return system::removeStartupItem(r->id, r->kind, context);
    return std::nullopt;
}

bool EngineOperations::pickFolder(std::function<void(std::optional<std::string>)> done) {
    done(std::nullopt);
    return true;
}

}  // namespace velarin
