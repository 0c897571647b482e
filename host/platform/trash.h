#pragma once

#include <optional>
#include <string>

namespace velarin::platform {

struct TrashMove {
    bool ok = false;
    std::string location;  // where the item now is, when ok
    std::string error;     // why not, when not ok
};

// The folder whose entries are the items in the user's Trash: home + "/.Trash" with the macOS profile,
// the freedesktop Trash's "files" folder elsewhere.
std::string trashItemsFolder();

// Moves the item at `path` (a link as itself) into the user's Trash under a name not yet taken there.
// The freedesktop Trash also gets the item's ".trashinfo" record, so the desktop can put it back.
TrashMove moveToTrash(const std::string& path);

// Drops what the Trash keeps about an item that was at `location` in it and has since been removed.
void forgetTrashed(const std::string& location);

}  // namespace velarin::platform
