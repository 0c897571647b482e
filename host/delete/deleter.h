#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "host/core/scanned_file.h"
#include "host/delete/target.h"
#include "protocol/records.h"

namespace velarin::deletion {

// Removes the entries of `folder` one by one, never following a link nor entering another file system;
// leaves what cannot be removed. Stops at the next entry once `cancelled` answers true.
void deleteContents(const std::string& folder, const std::function<bool()>& cancelled);

// Deletes `paths` permanently, or by way of the Trash, retrying what resisted once, in one batch, with
// administrator rights when `allowAdmin`: this program in its privileged mode, which removes only the very
// items checked here (see privileged_removal.h). Answers "freed", "failed", "inTrash", "inTrashBytes" and
// "error"; when the retry ran, "adminRemoved" and "adminRefused", the paths it removed and refused
// (those are in "failed" too, with the reasons in "error"); when the context's cancel stopped it,
// "cancelled" true and "notReached", the paths it then left where they were (not reached, or cut short
// inside; never in "failed"). Nothing privileged runs after a cancel. Reports progress as "delete". Each path is checked and resolved once (see `lookUp`) and
// everything after works on that; protected folders, mount points and paths that are not plain absolute
// paths are refused in "failed" with their reason. With `groups` (a deletion among duplicates), only
// their files are deleted, each only when it is the file scanned (device, inode), unchanged (size,
// modification and change times to the nanosecond) and another copy of its group is still in place,
// unchanged; a file sent without its identity is refused. With `folders` (folders alike), such a folder
// is deleted only while every entry in it is as scanned and another folder of its group is too (see
// FolderCheck); a path of neither kind is then refused.
// `veto`, when given, is asked last, just before an item goes: the reason it must stay, or nothing.
using Veto = std::function<std::optional<std::string>(const std::string& requested, const Target& target)>;
protocol::DeleteAnswer deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                                   OperationContext& context, const std::vector<CopyGroup>& groups = {},
                                   const Veto& veto = {}, const std::vector<protocol::ScannedFolders>& folders = {});

// Deletes everything in the user's Trash permanently, without the privileged retry.
protocol::DeleteAnswer emptyTrash(OperationContext& context);

}  // namespace velarin::deletion
