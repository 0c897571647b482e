#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velarin {

// A file as a scan saw it: what a later step checks before it acts on the file.
struct ScannedFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since the epoch
    bool operator==(const ScannedFile&) const = default;
};

// Files a duplicate scan found identical.
using CopyGroup = std::vector<ScannedFile>;

}  // namespace velarin
