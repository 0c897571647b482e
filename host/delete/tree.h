#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace velarin::deletion {

// True when the open item `fd` (described by `st`) is the root of a mounted file system: another
// device than `parentDevice`, or a bind mount of the same one.
bool isMountRoot(int fd, const struct stat& st, dev_t parentDevice);

// What a removal left behind.
struct RemovalOutcome {
    int error = 0;           // the first failure's error number; 0 when everything went
    std::string mountPoint;  // the first mount point met inside, relative to the item; never entered
    bool cancelled = false;  // stopped by the cancel check before the end
};

// Removes the item `name` in the open folder `parentFd`: a file or link as itself, a folder with
// everything inside it (itself too when `removeSelf`). Works on descriptors only, so a folder swapped for
// a link halfway cannot redirect it; never enters another file system; keeps at most a few dozen
// descriptors open however deep the tree. `cancelled` (optional) is polled before each entry.
RemovalOutcome removeTree(int parentFd, const std::string& name, bool removeSelf,
                          const std::function<bool()>& cancelled = {});

struct Measurement {
    // The space on disk that removing the item would give back: the allocated blocks of the item, of its
    // folders and of the files inside it whose every hard link lies inside it too, each counted once, on
    // the item's own file system. A file with another link elsewhere frees nothing; a sparse file frees
    // only the blocks it has.
    std::int64_t freeable = 0;
    std::string mountPoint;  // the first mount point met inside, relative to the item; never entered
};

// Measures the item `name` in the open folder `parentFd`.
Measurement measure(int parentFd, const std::string& name, const std::function<bool()>& cancelled = {});

}  // namespace velarin::deletion
