#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "host/core/scanned_file.h"
#include "protocol/records.h"

namespace velarin::deletion {

// How a copy gives its space back while its name keeps the content: a second name of the kept file, or a
// file of its own whose blocks are shared with the kept file until one of them is written.
enum class LinkKind { Hard, Reflink };

std::optional<LinkKind> linkKindNamed(std::string_view name);  // "hard" or "reflink"

// Replaces each of `paths`, a copy in one of `groups` (a duplicate scan's answer, with identities), by a
// link to a copy of its group that is not asked for, the kept copy (when every copy is asked for, the first
// of them is kept). A copy is replaced only when both it and the kept copy are the files scanned,
// unchanged, on the same file system, byte for byte the same, and not open for writing; it is replaced in
// one step (the link is made under a temporary name in the same folder, both are checked again, and it is
// renamed over the copy), so at every moment its name holds either the old file or the new one; the kept
// copy is checked again after the comparison and just before the rename. A hard link also needs the same
// owner, group, permissions, access list and extended attributes (the copy would take the kept file's); a
// reflink gets the copy's owner, permissions, access list, extended attributes and times before it takes
// the copy's name. A copy that already shares all its data with the kept file is left as it is when a
// reflink is asked for. `freed` counts only blocks no other file shares. Nothing is ever deleted that is
// not replaced.
protocol::LinkAnswer linkCopies(const std::vector<std::string>& paths, LinkKind kind, const std::vector<CopyGroup>& groups,
                                OperationContext& context);

// For tests: called after each part of a copy and its kept file the comparison has read, with the copy's
// path; a test changes either file there. Empty: none.
void setComparisonProbeForTests(std::function<void(const std::string& copy)> probe);

}  // namespace velarin::deletion
