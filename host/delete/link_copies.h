#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "host/core/scanned_file.h"

namespace velarin::deletion {

// How a copy gives its space back while its name keeps the content: a second name of the kept file, or a
// file of its own whose blocks are shared with the kept file until one of them is written.
enum class LinkKind { Hard, Reflink };

std::optional<LinkKind> linkKindNamed(std::string_view name);  // "hard" or "reflink"

struct LinkOutcome {
    std::vector<std::string> linked;      // now share the kept copy's data, in the order asked
    std::int64_t freed = 0;               // space on disk given back
    std::vector<std::string> failed;      // left exactly as they were
    std::string error;                    // why, for the first few, one per line
    bool cancelled = false;
    std::vector<std::string> notReached;  // left as they were by a cancel
};

// Replaces each of `paths`, a copy in one of `groups` (a duplicate scan's answer, with identities), by a
// link to a copy of its group that is not asked for, the kept copy (when every copy is asked for, the first
// of them is kept). A copy is replaced only when both it and the kept copy are the files scanned,
// unchanged, on the same file system, byte for byte the same, and not open for writing; it is replaced in
// one step (the link is made under a temporary name in the same folder, both are checked again, and it is
// renamed over the copy), so at every moment its name holds either the old file or the new one. A hard
// link also needs the same owner and permissions (the copy would take the kept file's); a reflink keeps
// the copy's owner, permissions and times. Nothing is ever deleted that is not replaced.
LinkOutcome linkCopies(const std::vector<std::string>& paths, LinkKind kind, const std::vector<CopyGroup>& groups,
                       OperationContext& context);

}  // namespace velarin::deletion
