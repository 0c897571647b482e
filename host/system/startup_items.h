#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "protocol/records.h"

namespace velarin::system {

// The launchd items of the user's agents, the system-wide agents and the daemons, then the login items.
protocol::ListStartupItemsAnswer listStartupItems();

// Enables or disables one launchd item (login items can only be removed).
protocol::StartupChangeAnswer setStartupItem(const std::string& id, const std::string& kind, bool enabled);

// Disables and deletes one launchd item, or removes one login item.
protocol::StartupChangeAnswer removeStartupItem(const std::string& id, const std::string& kind, OperationContext& context);

// "name<TAB>path" lines, one login item per line, as the login-item script prints them.
std::vector<protocol::StartupItem> parseLoginItems(std::string_view text);

}  // namespace velarin::system
