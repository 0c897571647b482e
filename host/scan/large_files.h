#pragma once

#include <cstdint>
#include <string>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::scan {

// The lower-cased extension of a file name, without the dot; empty when there is none.
std::string pathExtension(std::string_view name);

// Walks `root` (hidden entries, package contents and the usual tool folders left out; "Library" only
// when directly in the home folder) and answers the regular files of at least `minSize` bytes, largest
// first, at most 400, with "scanned" and "cancelled". The root is resolved once and the paths reported
// lie under it. Reports progress as "large".
wire::Value scanLargeFiles(const std::string& root, std::int64_t minSize, const std::string& home,
                           OperationContext& context);

}  // namespace velarin::scan
