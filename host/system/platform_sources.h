#pragma once

#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "host/delete/deleter.h"
#include "protocol/records.h"

namespace velarin::system {

// Where the system services find applications, their leftovers and what starts with the session, and how
// each is removed or switched: one set per platform, chosen once for the profile in use.
struct PlatformSources {
    protocol::ListAppsAnswer (*listApps)(OperationContext& context);
    protocol::AppLeftoversAnswer (*appLeftovers)(const std::string& bundleId, const std::string& name,
                                                 OperationContext& context);
    protocol::DeleteAnswer (*uninstallApp)(const std::vector<std::string>& paths, bool toTrash,
                                           OperationContext& context, const deletion::Veto& veto);
    protocol::ListStartupItemsAnswer (*listStartupItems)();
    protocol::StartupChangeAnswer (*setStartupItem)(const std::string& id, const std::string& kind, bool enabled);
    protocol::StartupChangeAnswer (*removeStartupItem)(const std::string& id, const std::string& kind,
                                                       OperationContext& context);
};

// The sources of the profile in use (VELARIN_PROFILE, else the platform built for).
const PlatformSources& platformSources();

// The macOS sources: application bundles, the Library folders, launchd jobs and login items.
namespace macos {
protocol::ListAppsAnswer listApps(OperationContext& context);
protocol::AppLeftoversAnswer appLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context);
protocol::DeleteAnswer uninstallApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                    const deletion::Veto& veto);
protocol::ListStartupItemsAnswer listStartupItems();
protocol::StartupChangeAnswer setStartupItem(const std::string& id, const std::string& kind, bool enabled);
protocol::StartupChangeAnswer removeStartupItem(const std::string& id, const std::string& kind, OperationContext& context);
}  // namespace macos

}  // namespace velarin::system
