#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "host/scan/walker.h"
#include "wire/value.h"

namespace velarin::scan {

// A file's identity on this machine: names that share it are links to one file.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};
struct FileIdHash {
    std::size_t operator()(const FileId& id) const noexcept;
};

// The space the files of the item at `path` take on disk: a regular file's allocated blocks; for a
// folder, those of every regular file below it (hidden files and package contents included, links never
// followed, a file with several links below counted once; the folders' own few blocks left out, so that
// an empty folder is 0); 0 for a link, a missing path or anything else. Folders that cannot be read are left out and, when `unreadable` is given, added to it.
// When `cancelled` answers true the walk stops and the partial sum is returned. What `exclude` leaves out
// below `path` is not counted; how many entries that was is added to `excluded` when given.
std::int64_t sizeOf(const std::string& path, const std::function<bool()>& cancelled = {},
                    Unreadable* unreadable = nullptr, const std::shared_ptr<const Exclusions>& exclude = {},
                    std::int64_t* excluded = nullptr);

// Folder names the broad file scans do not enter. Exact, case-sensitive names.
const std::set<std::string, std::less<>>& skippedDirNames();

// Stable sort of a list of maps by the 64-bit integer under `key`, largest first; a missing or
// non-integer value sorts as 0.
void sortBySizeDescending(wire::List& maps, std::string_view key = "size");

// The same for records with a `size`: stable, largest first.
template <class Record>
void sortBySizeDescending(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.size > b.size; });
}

}  // namespace velarin::scan
