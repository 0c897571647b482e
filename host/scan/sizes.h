#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "wire/value.h"

namespace velarin::scan {

// The logical size of the item at `path`: a regular file's size, the sum of every regular file below a
// folder (hidden files and package contents included, links never followed, unreadable parts left out),
// and 0 for a link, a missing path or anything else. When `cancelled` answers true the walk stops and
// the partial sum is returned.
std::int64_t sizeOf(const std::string& path, const std::function<bool()>& cancelled = {});

// Folder names the broad file scans do not enter. Exact, case-sensitive names.
const std::set<std::string, std::less<>>& skippedDirNames();

// Stable sort of a list of maps by the 64-bit integer under `key`, largest first; a missing or
// non-integer value sorts as 0.
void sortBySizeDescending(wire::List& maps, std::string_view key = "size");

}  // namespace velarin::scan
