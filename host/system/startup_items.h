#pragma once

#include <string>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::system {

// The launchd items of the user's agents, the system-wide agents and the daemons, then the login items.
wire::Value listStartupItems();

// Enables or disables one launchd item (login items can only be removed).
wire::Value setStartupItem(const std::string& id, const std::string& kind, bool enabled);

// Disables and deletes one launchd item, or removes one login item.
wire::Value removeStartupItem(const std::string& id, const std::string& kind, OperationContext& context);

// "name<TAB>path" lines, one login item per line, as the login-item script prints them.
wire::List parseLoginItems(std::string_view text);

}  // namespace velarin::system
