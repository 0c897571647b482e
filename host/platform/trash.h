#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "host/core/unique_fd.h"

namespace velarin::platform {

struct TrashMove {
    bool ok = false;
    std::string location;      // where the item now is, when ok
    UniqueFd folder;           // the Trash folder holding it, when ok
    std::string name;          // its name there, when ok
    std::string error;         // why not, when not ok
    bool otherVolume = false;  // not moved because the Trash is on another file system
    UniqueFd records;          // the folder of the item's ".trashinfo" record, when ok and it has one
};

// The folder whose entries are the items in the user's Trash: home + "/.Trash" with the macOS profile,
// the freedesktop Trash's "files" folder elsewhere.
std::string trashItemsFolder();

// The Trash's items folder, opened without following a link at any of the Trash's own folders (a Trash
// folder that is a link is refused: emptying it would empty what it points to). Nothing, with errno
// set, when it cannot be opened; created first when `create`.
std::optional<UniqueFd> openTrashItems(bool create);

// Moves the item `name` of the open folder `parentFd` (found at `path`, absolute and resolved; a link as
// itself) into the user's Trash under a name not yet taken there. The freedesktop Trash also gets the
// item's ".trashinfo" record, so the desktop can put it back. An item on another file system than the
// home Trash goes to that file system's own Trash, as the freedesktop rules have it: "$top/.Trash/$uid"
// when "$top/.Trash" is a shared folder (sticky, not a link), else "$top/.Trash-$uid", made private to
// the user; its record names the item relative to $top. Only when neither can be had is the answer
// `otherVolume`.
TrashMove moveToTrash(int parentFd, const std::string& name, const std::string& path);

// Drops what the Trash keeps about its item `name` once that item is gone from it.
void forgetTrashed(const std::string& name);

// The same for the item a move put in a Trash, home or not.
void forgetTrashed(const TrashMove& move);

// The mount point of the file system holding the folder `folder` (absolute, resolved), whose device is
// `device`; nothing when the mount table does not say.
std::optional<std::string> mountPointOf(const std::string& folder, dev_t device);

}  // namespace velarin::platform
