#pragma once

#include <cstdint>
#include <string>

#include "host/core/operation_context.h"
#include "host/platform/junk_locations.h"
#include "wire/value.h"

namespace velarin::scan {

// Measures what each junk category holds at `locations`: the items that could be deleted, largest first
// within a category, categories in table order. Deletes nothing. Each root is resolved once and the
// paths reported lie under it (names keep the root as given). Reports progress as "junk"; a cancel
// ends the scan with the categories reached so far. Temporary items count as idle when nothing in them
// was used in the day before `now` (seconds since the epoch; 0 for the clock's time).
wire::Value scanJunk(const platform::JunkLocations& locations, const std::string& home, OperationContext& context,
                     std::int64_t now = 0);

// The same for the current user and platform.
wire::Value scanJunk(OperationContext& context);

}  // namespace velarin::scan
