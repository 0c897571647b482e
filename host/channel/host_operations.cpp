/*
 * Picks the scan for a typed work request by testing which alternative the variant holds, and runs
 * it to its end on the calling thread. The home directory is looked up anew for each scan that
 * needs it.
 */
#include "host/channel/host_operations.h"

#include "host/platform/locations.h"
#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "host/scan/junk_scanner.h"
#include "host/scan/large_files.h"
#include "host/scan/sizes.h"

namespace velarin {

std::optional<wire::Value> HostOperations::work(const WorkRequest& request, OperationContext& context) {
    // Holds the context by reference, so it is good only during this call.
    auto cancelled = [&context] { return context.isCancelled(); };
    if (std::holds_alternative<request::ScanJunk>(request)) return scan::scanJunk(context);
    if (const auto* r = std::get_if<request::ScanLargeFiles>(&request))
        return scan::scanLargeFiles(r->root, r->minSize, platform::homeDirectory(), context);
    if (const auto* r = std::get_if<request::ScanDuplicates>(&request))
        return scan::scanDuplicates(r->root, r->minSize, platform::homeDirectory(), context);
    if (const auto* r = std::get_if<request::SizeOf>(&request))
        return wire::Map{{"size", scan::sizeOf(r->path, cancelled)}};
    if (const auto* r = std::get_if<request::AnalyzeDisk>(&request)) return scan::analyzeDisk(r->path, r->depth, context);
    // Any other request kind ends here, and the channel answers it as not implemented.
    return std::nullopt;
}

}  // namespace velarin
