#include "host/channel/host_operations.h"

#include "host/scan/disk_analyzer.h"
#include "host/scan/sizes.h"

namespace velarin {

std::optional<wire::Value> HostOperations::work(const WorkRequest& request, OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    if (const auto* r = std::get_if<request::SizeOf>(&request))
        return wire::Map{{"size", scan::sizeOf(r->path, cancelled)}};
    if (const auto* r = std::get_if<request::AnalyzeDisk>(&request)) return scan::analyzeDisk(r->path, r->depth, context);
    return std::nullopt;
}

}  // namespace velarin
