#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "host/core/scanned_file.h"

namespace velarin::deletion {

// What differs between a file now (`st`, not following a link) and the file its scan saw; nothing when it
// is that file, unchanged. `scanned` must carry its identity.
std::optional<std::string> differenceFromScan(const struct stat& st, const ScannedFile& scanned);

}  // namespace velarin::deletion
