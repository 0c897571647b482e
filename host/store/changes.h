#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/store/analysis_store.h"

namespace velarin::store {

// A folder whose size differs between two analyses. One that appeared has `before` 0; one that went
// has `after` 0.
struct FolderChange {
    std::string path;  // below the analysed folder, as in FolderSize
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t change() const { return after - before; }
    bool operator==(const FolderChange&) const = default;
};

// The folders whose size differs between `before` and `after`, looking only `depth` levels down (what
// both analyses hold), largest change first whatever its sign; equal changes by path.
std::vector<FolderChange> changesBetween(const std::vector<FolderSize>& before, const std::vector<FolderSize>& after,
                                         std::int64_t depth);

}  // namespace velarin::store
