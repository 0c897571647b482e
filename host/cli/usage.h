#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/cli/session.h"
#include "protocol/records.h"

namespace velarin::cli {

// Draws a usage tree as `velarin usage` does: each folder's size, share, bar and name, indented by level.
void printUsageTree(Session& session, const protocol::DiskUsage& usage);

// `usage --cached`: the newest saved analysis of `path` (none: the home folder), without walking, with
// its date; 1 and a line on standard error when none was saved.
int usageCached(Session& session, const std::optional<std::string>& path, std::int64_t depth);

// `usage --since`: analyses `path` now and prints the folders whose size changed since the analysis
// made at or before `since` (seconds since the epoch; 0: the last one), largest change first.
int usageSince(Session& session, const std::optional<std::string>& path, std::int64_t depth, std::int64_t since);

// What --since takes: "last" is 0; a day (YYYY-MM-DD) is its last second, local time; a day and a time
// (YYYY-MM-DD HH:MM, or with a T between) that minute's last second. Nothing for anything else.
std::optional<std::int64_t> sinceSeconds(std::string_view when);

}  // namespace velarin::cli
