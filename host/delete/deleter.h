#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::deletion {

// Removes the item at `path` for good: a file or link as itself, a folder with everything in it, never
// following a link. Removes what it can; answers the first failure's message, nothing on success.
std::optional<std::string> removeItem(const std::string& path);

// Removes the entries of `folder` one by one, descending into subfolders that resist; leaves what cannot
// be removed. Stops at the next entry once `cancelled` answers true.
void deleteContents(const std::string& folder, const std::function<bool()>& cancelled);

// The shell command that removes `paths` in one go, each quoted as one word after "--".
std::string removalCommand(const std::vector<std::string>& paths);

// Deletes `paths` permanently, or by way of the Trash, retrying what resisted once, in one batch, with
// administrator rights when `allowAdmin`. Answers "freed", "failed", "inTrash", "inTrashBytes" and
// "error"; reports progress as "delete". Refuses the file-system root, the home folder and the top-level
// system folders.
wire::Value deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                        OperationContext& context);

// Deletes everything in the user's Trash permanently, without the privileged retry.
wire::Value emptyTrash(OperationContext& context);

}  // namespace velarin::deletion
