#pragma once

#include <cstdint>
#include <string>

namespace velarin {

// An item as a scan reported it, by path and by identity: what deletion checks it is still the same.
struct ScannedItem {
    std::string path;
    std::int64_t device = 0;
    std::int64_t inode = 0;
    bool operator==(const ScannedItem&) const = default;
};

}  // namespace velarin
