#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "host/core/scanned_file.h"
#include "wire/value.h"

namespace velarin::deletion {

// Removes the entries of `folder` one by one, never following a link nor entering another file system;
// leaves what cannot be removed. Stops at the next entry once `cancelled` answers true.
void deleteContents(const std::string& folder, const std::function<bool()>& cancelled);

// The shell command that removes `paths` in one go, each quoted as one word after "--"; with the Linux
// profile it also stays on each path's own file system.
std::string removalCommand(const std::vector<std::string>& paths);

// Deletes `paths` permanently, or by way of the Trash, retrying what resisted once, in one batch, with
// administrator rights when `allowAdmin`. Answers "freed", "failed", "inTrash", "inTrashBytes" and
// "error"; reports progress as "delete". Each path is checked and resolved once (see `lookUp`) and
// everything after works on that; protected folders, mount points and paths that are not plain absolute
// paths are refused in "failed" with their reason. With `groups` (a deletion among duplicates), only
// their files are deleted, each only when it is the file scanned (device, inode), unchanged (size,
// modification and change times to the nanosecond) and another copy of its group is still in place,
// unchanged; a file sent without its identity is refused.
wire::Value deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                        OperationContext& context, const std::vector<CopyGroup>& groups = {});

// Deletes everything in the user's Trash permanently, without the privileged retry.
wire::Value emptyTrash(OperationContext& context);

}  // namespace velarin::deletion
