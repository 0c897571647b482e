#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "host/core/unique_fd.h"

namespace velarin::deletion {

// A path asked for deletion, checked and opened once: every later step (the guard, the measurements,
// the removal, the Trash move, the privileged retry) works on this, so a folder swapped for a link
// after the check cannot redirect the deletion.
struct Target {
    std::string path;    // absolute, no ".", "..", doubled or trailing slashes, no link before the last name
    UniqueFd parent;     // the folder holding the item, opened without following links
    std::string name;    // the item's name in that folder
    struct stat st {};   // the item itself, not following a link
    bool mountPoint = false;
};

struct Lookup {
    enum class Outcome { Found, Missing, Refused };
    Outcome outcome = Outcome::Missing;
    Target target;        // when found
    std::string message;  // why not, when refused
};

// Resolves `requested` for deletion. Refused: a path that is empty, not absolute, holds a NUL or a "."
// or ".." component, or reaches its item through a symbolic link in its parent folders, except the
// system's own links (owned by root, in the first two levels below "/" or the system root, in a folder
// only root may change), which are resolved; and every failure to look at the item but "does not exist".
// Trailing and doubled slashes are dropped first.
Lookup lookUp(std::string_view requested);

// `path` fit for a message: a NUL shows as "\0".
std::string shown(std::string_view path);

}  // namespace velarin::deletion
