/*
 * Turns a stat result into the device, inode and nanosecond times by which a file is later
 * recognised as the one scanned.
 */
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/scanned.h"

namespace velarin {

// What a scan saw of a file travels in the channel's own types.
using protocol::CopyGroup;
using protocol::FileIdentity;
using protocol::ScannedFile;

// A time of 2 s and 5 ns gives 2'000'000'005; 64 bits hold such counts for about 292 years either
// side of 1970.
inline std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

inline FileIdentity identityOf(const struct stat& st) {
#if defined(__APPLE__)
    const struct timespec& changed = st.st_ctimespec;
    const struct timespec& modified = st.st_mtimespec;
#else
    const struct timespec& changed = st.st_ctim;
    const struct timespec& modified = st.st_mtim;
#endif
    return {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino), nanoseconds(changed),
            nanoseconds(modified)};
}

}  // namespace velarin
