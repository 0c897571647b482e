#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/names.h"
#include "protocol/records.h"

// The answers about what the host remembers: the saved analysis of a folder, and what changed since an
// earlier one.
namespace velarin::protocol {

// savedDiskUsage: the newest saved analysis of the folder, as analyzeDisk answered it, and when it was
// made ("analysed", seconds since the epoch). None saved: "analysed" 0 and nothing else.
struct SavedDiskUsage {
    DiskUsage usage;
    std::int64_t analysed = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        DiskUsage::fields(s.usage, v);
        v(key::analysed, s.analysed);
    }
    bool operator==(const SavedDiskUsage&) const = default;
};

// One folder whose space on disk changed: `before` 0 when it appeared, `after` 0 when it went.
struct DiskChange {
    std::string path;
    std::int64_t before = 0;
    std::int64_t after = 0;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::path, s.path), v(key::before, s.before), v(key::after, s.after);
    }
    bool operator==(const DiskChange&) const = default;
};

// diskChanges: the folders whose size changed since the earlier analysis ("since", seconds since the
// epoch; 0 when there was none to compare with), largest change first.
struct DiskChanges {
    std::vector<DiskChange> changes;
    std::int64_t since = 0;
    bool cancelled = false;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(key::changes, s.changes), v(key::since, s.since), v(key::cancelled, s.cancelled);
    }
    bool operator==(const DiskChanges&) const = default;
};
using DiskChangesAnswer = std::variant<RootError, DiskChanges>;

}  // namespace velarin::protocol
