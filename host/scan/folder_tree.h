#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/scan/file_digest.h"

namespace velarin::scan {

// What one pass over a folder's tree found, every entry looked at without following a link.
struct FolderTree {
    // The tree as content: each entry's name and kind in name order, a file's bytes, a link's target
    // text, a folder's own tree; times, owners and permissions left out. Two folders with equal
    // contents hold the same tree.
    Sha256 content{};
    // The tree as identities: the folder's and every entry's device, inode, kind, size, change and
    // modification times. Equal states mean nothing in it was added, removed, written or replaced.
    Sha256 state{};
    dev_t device = 0;  // of the folder itself
    ino_t inode = 0;
    std::int64_t newestNs = 0;        // the latest modification time of it or anything in it
    std::int64_t newestChangeNs = 0;  // the latest status-change time of it or anything in it
    std::int64_t files = 0;  // regular files in it, at any depth
    std::int64_t bytes = 0;  // their lengths
    // False when it holds what cannot be compared: a pipe, a device, another file system, an entry that
    // could not be read, folders nested deeper than a pass goes.
    bool comparable = true;
};

struct FolderTreeOptions {
    bool readContents = true;  // false: only the state (no file is opened)
    // A whole digest the scan already took of the file `st` describes, unchanged since; none: the file is read.
    std::function<std::optional<Sha256>(const struct stat& st)> knownDigest;
    std::function<bool()> cancelled;
    // Told of every folder the pass finished, the outermost last, by its path relative to the folder
    // passed over ("" for that folder itself).
    std::function<void(std::string_view relative, const FolderTree& tree)> folderDone;
};

// One pass over the folder `name` in the open folder `parentFd`; nothing when it cannot be opened as a
// folder (a link is never followed) or the pass was cancelled.
std::optional<FolderTree> readFolderTree(int parentFd, const std::string& name, const FolderTreeOptions& options);

// The first entry of the folder `name` in `parentFd` (the folder itself included, in the pass's order)
// whose status changed after `sinceNs`, as a path relative to the folder and what became of it;
// nothing when none did.
std::optional<std::string> firstChangeSince(int parentFd, const std::string& name, std::int64_t sinceNs);

}  // namespace velarin::scan
