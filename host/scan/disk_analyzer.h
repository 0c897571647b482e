#pragma once

#include <cstdint>
#include <string>

#include "host/core/operation_context.h"
#include "wire/standard_codec.h"
#include "wire/value.h"

namespace velarin::scan {

// The deepest tree an answer can carry: every level costs the channel two levels of nesting (the node's
// map and its list of children), and the scalars of the deepest node one more.
inline constexpr std::int64_t kMaxTreeDepth = (wire::StandardCodec::kMaxDepth - 1) / 2;

// Walks `root` once and answers its usage tree, `depth` levels deep (at most kMaxTreeDepth), as the
// node map of the root with "cancelled", "scanned" and "unreadable"; rootErrorAnswer when `root` cannot
// be walked. Sizes are space on disk: allocated blocks of the files and of the folders themselves, a file
// with several links counted once. A folder that could not be read, or holds one that could not, carries
// "incomplete": true. Every level lists its 40 largest children, largest first, and folds the rest into
// one trailing "…" node; folders without files are left out. The root is resolved once (paths below it have no link in
// their parent chain); its name is the last component of `root` as given. Reports progress as "disk".
//
// The answer comes already encoded (wire::Encoded): a tree of tens of thousands of nodes is written
// straight to bytes, from one small node per folder, and never built as values.
wire::Value analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context);

}  // namespace velarin::scan
