#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "host/delete/deleter.h"
#include "protocol/records.h"

namespace velarin::system {

// The application bundles directly inside the application folders, largest first, each with its name,
// identifier, version, size, modification time and icon. Reports progress as "apps".
protocol::ListAppsAnswer listApps(OperationContext& context);

// What an application leaves outside its bundle: entries of the Library folders named by its whole
// identifier or its name (see leftover_names.h; identifiers of fewer than two dotted parts match nothing
// this way), or (weakly) by the identifier's last part. An entry another installed application also
// claims is only a weak match.
protocol::AppLeftoversAnswer appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context);

// One entry of an application's leftovers as the answer lists it: its path, the path shown (under "~"
// when in the home folder), its size and whether it matched only weakly.
protocol::FileItem leftover(std::string path, std::string shown, std::int64_t size, bool weak);

// Removes an application and the leftovers chosen with it: paths[0] is the application, the rest its
// leftovers. On macOS all of them are deleted as `deleteItems` does, with administrator rights allowed.
// `veto`, asked just before each file or folder goes (see deletion::deleteItems), keeps what is no longer the
// item listed and what the user excluded.
protocol::DeleteAnswer uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                    const deletion::Veto& veto = {});

}  // namespace velarin::system
