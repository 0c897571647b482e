#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velarin::scan {

// Where a file's data lies on its device, as the file system maps it (FIEMAP): what tells copies that
// already share their blocks (made by a reflink) from copies that each take their own room.
struct DataExtent {
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::uint64_t length = 0;
    bool operator==(const DataExtent&) const = default;
};

struct DataMap {
    std::vector<DataExtent> extents;  // in file order
    std::uint64_t sharedBytes = 0;    // of extents the file system marks shared with another file
    bool whollyShared = false;        // some data, every extent of it shared, placed where it is known
};

// True when the file system of the file open on `fd` is one that can share data between files; only
// there is a file's map worth reading.
bool mayShareData(int fd);

// The map of the regular file open on `fd`; nothing when the file system cannot tell (no FIEMAP) or the
// map changed while it was read. Data not yet written out has no place and is never called shared.
std::optional<DataMap> dataMapOf(int fd);

// True when the two files already share all their data: each wholly shared, the same extents at the same
// places. Such copies give back nothing when one is replaced by the other.
bool shareAllData(const DataMap& a, const DataMap& b);

}  // namespace velarin::scan
