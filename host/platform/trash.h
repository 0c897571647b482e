#pragma once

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
};

// The folder whose entries are the items in the user's Trash: home + "/.Trash" with the macOS profile,
// the freedesktop Trash's "files" folder elsewhere.
std::string trashItemsFolder();

// The Trash's items folder, opened without following a link at any of the Trash's own folders (a Trash
// folder that is a link is refused: emptying it would empty what it points to). Nothing, with errno
// set, when it cannot be opened; created first when `create`.
std::optional<UniqueFd> openTrashItems(bool create);

// Moves the item `name` of the open folder `parentFd` (found at `path`; a link as itself) into the
// user's Trash under a name not yet taken there. The freedesktop Trash also gets the item's
// ".trashinfo" record, so the desktop can put it back.
TrashMove moveToTrash(int parentFd, const std::string& name, const std::string& path);

// Drops what the Trash keeps about its item `name` once that item is gone from it.
void forgetTrashed(const std::string& name);

}  // namespace velarin::platform
