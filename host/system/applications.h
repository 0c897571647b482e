#pragma once

#include <string>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::system {

// The application bundles directly inside the application folders, largest first, each with its name,
// identifier, version, size, modification time and icon. Reports progress as "apps".
wire::Value listApps(OperationContext& context);

// What an application leaves outside its bundle: entries of the Library folders whose names hold its
// identifier as a whole word (no letter or digit right before or after it; identifiers of fewer than
// two dotted parts match nothing this way), match its name or (weakly) the identifier's last part.
wire::Value appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context);

}  // namespace velarin::system
