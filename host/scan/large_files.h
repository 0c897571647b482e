#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "host/scan/exclusions.h"
#include "protocol/records.h"

namespace velarin::scan {

// The lower-cased extension of a file name, without the dot; empty when there is none.
std::string pathExtension(std::string_view name);

// Walks `root` (package contents and the usual tool folders left out, hidden entries too unless
// `includeHidden`; "Library" only when directly in the home folder) and answers the regular files of at
// least `minSize` bytes long, largest first, at most 400, each with its length ("size") and the space it
// takes on disk ("onDisk"); with "scanned", "matched" (how many qualified before the cut), "hiddenSkipped"
// (hidden folders not entered), "unreadable" and "cancelled". A root that cannot be walked answers
// its root error. The root is resolved once and the paths reported lie under it. Reports progress as
// "large". With a `type` (one of protocol::kFileTypes), only files of that type qualify, so the cut to 400
// keeps the largest of them and never a file of another type in their place. What `exclude` leaves out is
// neither listed nor entered, and counted in "excluded".
protocol::ScanLargeFilesAnswer scanLargeFiles(const std::string& root, std::int64_t minSize, const std::string& home,
                                              OperationContext& context, bool includeHidden = false,
                                              std::string_view type = {},
                                              std::shared_ptr<const Exclusions> exclude = {});

// The same over several folders as one (see RootSet): each file once, the largest 400 of all of them. A
// folder that cannot be walked answers its root error before any is walked.
protocol::ScanLargeFilesAnswer scanLargeFiles(const std::vector<std::string>& roots, std::int64_t minSize,
                                              const std::string& home, OperationContext& context,
                                              bool includeHidden = false, std::string_view type = {},
                                              std::shared_ptr<const Exclusions> exclude = {});

}  // namespace velarin::scan
