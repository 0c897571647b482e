#include "host/channel/host_operations.h"

#include "host/scan/sizes.h"

namespace velarin {

std::optional<wire::Value> HostOperations::work(const WorkRequest& request, OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    if (const auto* r = std::get_if<request::SizeOf>(&request))
        return wire::Map{{"size", scan::sizeOf(r->path, cancelled)}};
    return std::nullopt;
}

}  // namespace velarin
