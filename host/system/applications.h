#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::system {

// The application bundles directly inside the application folders, largest first, each with its name,
// identifier, version, size, modification time and icon. Reports progress as "apps".
wire::Value listApps(OperationContext& context);

// What an application leaves outside its bundle: entries of the Library folders named by its whole
// identifier or its name (see leftover_names.h; identifiers of fewer than two dotted parts match nothing
// this way), or (weakly) by the identifier's last part. An entry another installed application also
// claims is only a weak match.
wire::Value appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context);

// Removes an application and the leftovers chosen with it: paths[0] is the application, the rest its
// leftovers. On macOS all of them are deleted as `deleteItems` does, with administrator rights allowed.
wire::Value uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context);

}  // namespace velarin::system
