#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::scan {

// The lower-case hexadecimal SHA-256 of the first `limit` bytes of the file at `path` (all of it
// without a limit), read in chunks of at most 1 MiB. Nothing when it cannot be opened or read, or is not
// a regular file; links are not followed.
std::optional<std::string> hashFile(const std::string& path, std::optional<std::int64_t> limit = std::nullopt);

// Walks `root` like the large-file scan (but never entering any "Library") and answers the groups of
// files of at least `minSize` bytes with identical content: same size, then the same digest of the first
// 64 KiB, then the same digest of everything. Paths that lead to one file (hard links, a bind mount
// inside the root) are that file once, under the first of them in path order, so a group never holds
// one file twice; a file replaced by another after the walk drops out. The root is resolved once and
// the paths reported lie under it. Reports progress as "dupes".
wire::Value scanDuplicates(const std::string& root, std::int64_t minSize, const std::string& home,
                           OperationContext& context);

}  // namespace velarin::scan
