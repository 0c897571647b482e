#include "host/process/engine_operations.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "host/delete/deleter.h"
#include "host/delete/exclusion_guard.h"
#include "host/delete/folder_check.h"
#include "host/delete/link_copies.h"
#include "host/delete/seen_check.h"
#include "host/platform/locations.h"
#include "host/process/remembered.h"
#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "host/scan/file_digest.h"
#include "host/scan/junk_scanner.h"
#include "host/scan/large_files.h"
#include "host/scan/scan_report.h"
#include "host/scan/sizes.h"
#include "host/system/applications.h"
#include "host/system/memory.h"
#include "host/system/startup_items.h"
#include "host/system/system_info.h"
#include "settings/stored_exclusions.h"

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

// What may not be deleted or replaced: the user's stored exclusions, read here whatever the caller sends,
// and those the request adds. A stored one that cannot be read refuses the whole request: what it was
// meant to keep cannot be told.
std::shared_ptr<const scan::Exclusions> heldExclusions(const std::vector<std::string>& requested) {
    std::optional<std::vector<std::string>> saved = settings::savedExclusions();
    if (!saved)
        throw protocol::ArgumentError("The saved exclusions cannot be read (the settings file's rights, or a damaged "
                                      "file), so what they keep cannot be told. Nothing was deleted or replaced.");
    std::vector<std::string> all = std::move(*saved);
    all.insert(all.end(), requested.begin(), requested.end());
    auto parsed = scan::Exclusions::parse(all);
    if (const std::string* fault = std::get_if<std::string>(&parsed))
        throw protocol::ArgumentError(*fault + " Nothing was deleted or replaced.");
    return std::make_shared<const scan::Exclusions>(std::move(std::get<scan::Exclusions>(parsed)));
}

// An application and its leftovers: each the item listed, and nothing excluded.
deletion::Veto itemVeto(const std::vector<protocol::SeenItem>& items, OperationContext& context) {
    auto seen = std::make_shared<const deletion::SeenCheck>(items, std::unordered_set<std::string>{});
    auto guard = std::make_shared<const deletion::ExclusionGuard>(heldExclusions({}));
    return [seen, guard, &context](const std::string& requested, const deletion::Target& target) -> std::optional<std::string> {
        if (auto refusal = seen->refusal(requested, target)) return refusal;
        return guard->refusal(target, [&context] { return context.isCancelled(); });
    };
}

// The checks a deletion makes just before each item goes, cheapest first: the item is the one the user
// saw, the junk rules still admit it, and no exclusion keeps it or anything in it.
deletion::Veto deletionVeto(const request::DeleteItems& r, OperationContext& context) {
    std::unordered_set<std::string> vouched;
    for (const CopyGroup& group : r.groups)
        for (const ScannedFile& file : group) vouched.insert(file.path);
    for (const ScannedItem& item : r.junk) vouched.insert(item.path);
    for (const protocol::ScannedFolders& group : r.folderGroups) vouched.insert(group.paths.begin(), group.paths.end());
    auto seen = std::make_shared<const deletion::SeenCheck>(r.seen, vouched);
    auto guard = std::make_shared<const deletion::ExclusionGuard>(heldExclusions(r.exclude));
    deletion::Veto junk = r.junk.empty() ? deletion::Veto{} : junkVeto(r.junk, context);
    return [seen, guard, junk, &context](const std::string& requested,
                                         const deletion::Target& target) -> std::optional<std::string> {
        if (auto refusal = seen->refusal(requested, target)) return refusal;
        if (junk)
            if (auto refusal = junk(requested, target)) return refusal;
        return guard->refusal(target, [&context] { return context.isCancelled(); });
    };
}

// The copies an exclusion keeps are refused before any is replaced; the rest go on to be linked.
protocol::LinkAnswer linkUnlessExcluded(const request::LinkCopies& r, deletion::LinkKind kind, OperationContext& context) {
    const deletion::ExclusionGuard guard(heldExclusions(r.exclude));
    // A folder alike another is replaced file by file, each file by a link to its place in the folder kept.
    deletion::FolderFiles expanded = deletion::filesOfFolders(r.paths, r.folderGroups, r.groups, [&context] { return context.isCancelled(); });
    std::vector<std::string> allowed;
    std::vector<std::string> refused = std::move(expanded.refused);
    std::vector<std::string> reasons = std::move(expanded.reasons);
    for (const std::string& path : expanded.paths) {
        std::optional<std::string> refusal;
        if (!guard.empty()) {
            deletion::Lookup lookup = deletion::lookUp(path);
            if (lookup.outcome == deletion::Lookup::Outcome::Found) refusal = guard.refusal(lookup.target);
        }
        if (!refusal) {
            allowed.push_back(path);
            continue;
        }
        refused.push_back(path);
        if (reasons.size() < 3) reasons.push_back(*refusal);
    }
    protocol::LinkAnswer out = deletion::linkCopies(allowed, kind, expanded.groups, context);
    if (refused.empty()) return out;
    out.failed.insert(out.failed.begin(), refused.begin(), refused.end());
    std::string error;
    for (const std::string& reason : reasons) error += (error.empty() ? "" : "\n") + reason;
    if (!out.error.empty()) error += "\n" + out.error;
    out.error = std::move(error);
    return out;
}

}  // namespace

// Each work request served by its own overload: a request added to the protocol without one here does not
// compile, so none can go unanswered.
struct EngineOperations::Work {
    EngineOperations& engine;
    OperationContext& context;

    std::optional<protocol::Answer> operator()(const request::ScanJunk& r) const {
        return scan::scanJunk(context, exclusionsOf(r.exclude));
    }
    std::optional<protocol::Answer> operator()(const request::ScanLargeFiles& r) const {
        return scan::scanLargeFiles(r.roots(), r.minSize, platform::homeDirectory(), context, r.hidden, r.type,
                                    exclusionsOf(r.exclude));
    }
    std::optional<protocol::Answer> operator()(const request::ScanDuplicates& r) const {
        // Files read by an earlier search and unchanged since are not read again, unless asked.
        protocol::CompactDuplicates answer;
        {
            const scan::DigestCacheScope cached(r.cache ? engine.remembered().digests() : nullptr);
            answer = scan::scanDuplicates(r.roots(), r.minSize, platform::homeDirectory(), context, exclusionsOf(r.exclude));
        }
        if (r.cache) engine.remembered().finishDigests();
        return answer;
    }
    std::optional<protocol::Answer> operator()(const request::SizeOf& r) const {
        return protocol::SizeOfAnswer{scan::sizeOf(r.path, [this] { return context.isCancelled(); })};
    }
    std::optional<protocol::Answer> operator()(const request::AnalyzeDisk& r) const {
        auto found = scan::measureDiskUsage(r.path, r.depth, context, exclusionsOf(r.exclude));
        if (const int* error = std::get_if<int>(&found)) return protocol::CompactDiskUsage(scan::rootError(r.path, *error));
        auto report = std::make_shared<const scan::DiskUsageReport>(std::move(std::get<scan::DiskUsageReport>(found)));
        engine.remembered().keep(report, r.depth, r.exclude);
        return protocol::CompactDiskUsage(protocol::Compact<protocol::DiskUsage>(std::move(report), &scan::diskUsageAnswer));
    }
    std::optional<protocol::Answer> operator()(const request::DiskChanges& r) const {
        auto found = scan::measureDiskUsage(r.path, r.depth, context, exclusionsOf(r.exclude));
        if (const int* error = std::get_if<int>(&found)) return protocol::DiskChangesAnswer(scan::rootError(r.path, *error));
        auto report = std::make_shared<const scan::DiskUsageReport>(std::move(std::get<scan::DiskUsageReport>(found)));
        protocol::DiskChanges changes = engine.remembered().changesSince(*report, r.depth, r.exclude, r.since);
        engine.remembered().keep(std::move(report), r.depth, r.exclude);
        return protocol::DiskChangesAnswer(std::move(changes));
    }
    std::optional<protocol::Answer> operator()(const request::ForgetRemembered&) const {
        engine.remembered().forget();
        return wire::Value(wire::Map{{std::string(protocol::key::ok), true}});
    }
    std::optional<protocol::Answer> operator()(const request::DeleteItems& r) const {
        return deletion::deleteItems(r.paths, r.toTrash, r.allowAdmin, context, r.groups, deletionVeto(r, context),
                                     r.folderGroups);
    }
    std::optional<protocol::Answer> operator()(const request::LinkCopies& r) const {
        const auto kind = deletion::linkKindNamed(r.kind);
        if (!kind) return std::nullopt;  // the request's reader admits none other
        return linkUnlessExcluded(r, *kind, context);
    }
    std::optional<protocol::Answer> operator()(const request::UninstallApp& r) const {
        return system::uninstallApp(r.paths, r.toTrash, context, itemVeto(r.seen, context));
    }
    std::optional<protocol::Answer> operator()(const request::EmptyTrash&) const { return deletion::emptyTrash(context); }
    std::optional<protocol::Answer> operator()(const request::ListApps&) const { return system::listApps(context); }
    std::optional<protocol::Answer> operator()(const request::AppLeftovers& r) const {
        return system::appLeftovers(r.bundleId, r.name, context);
    }
};

// The same for the info requests.
struct EngineOperations::Info {
    EngineOperations& engine;
    OperationContext& context;

    std::optional<protocol::Answer> operator()(const request::SystemInfo&) const { return system::systemInfo(); }
    std::optional<protocol::Answer> operator()(const request::MemoryInfo&) const { return system::memoryInfo(); }
    std::optional<protocol::Answer> operator()(const request::OptimizeMemory& r) const {
        return system::optimizeMemory({.dropCaches = r.dropCaches}, context);
    }
    std::optional<protocol::Answer> operator()(const request::ListStartupItems&) const { return system::listStartupItems(); }
    std::optional<protocol::Answer> operator()(const request::SavedDiskUsage& r) const {
        return engine.remembered().savedTree(r.path.empty() ? platform::homeDirectory() : r.path, r.depth, r.exclude);
    }
    std::optional<protocol::Answer> operator()(const request::SetStartupItem& r) const {
        return system::setStartupItem(r.id, r.kind, r.enabled);
    }
    std::optional<protocol::Answer> operator()(const request::RemoveStartupItem& r) const {
        return system::removeStartupItem(r.id, r.kind, context);
    }
};

std::optional<protocol::Answer> EngineOperations::work(const WorkRequest& request, OperationContext& context) {
    return std::visit(Work{*this, context}, request);
}

std::optional<protocol::Answer> EngineOperations::info(const InfoRequest& request, OperationContext& context) {
    return std::visit(Info{*this, context}, request);
}

EngineOperations::EngineOperations() = default;
EngineOperations::~EngineOperations() = default;

Remembered& EngineOperations::remembered() {
    // Made on first use, so the home folder is the one of that moment.
    std::call_once(rememberedMade_, [this] {
        remembered_ = std::make_unique<Remembered>(platform::homeDirectory(), rememberAnalysesSetting);
    });
    return *remembered_;
}

bool EngineOperations::pickFolder(std::function<void(std::optional<std::string>)> done) {
    done(std::nullopt);
    return true;
}

}  // namespace velarin
