#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/scanned.h"

namespace velarin {

using ContentDigest = std::array<std::uint8_t, 32>;  // SHA-256

// What earlier reads found of files' content, keyed by the file's whole status: device, inode, size and
// both times to the nanosecond. A file whose status differs in any of them is not known (a file rewritten
// with its modification time put back has a new change time). Thread-safe.
class DigestCache {
public:
    // At least one of the two. A file of 64 KiB or less has both, the same.
    struct Known {
        std::optional<ContentDigest> partial;  // of the first 64 KiB, when they were read
        std::optional<ContentDigest> full;     // of all of it, when it was read whole
    };
    static constexpr std::int64_t kPartialBytes = 65536;
    virtual ~DigestCache() = default;
    // What was read of the file whose status is `id` and `size`; nothing when that status was never read.
    virtual std::optional<Known> find(const protocol::FileIdentity& id, std::int64_t size) = 0;
    // What a read found of the file whose status was `id` and `size` when the read began, and had not
    // changed when it ended. A digest not given is kept from before when the status is the same.
    virtual void remember(const protocol::FileIdentity& id, std::int64_t size, const Known& known) = 0;
};

}  // namespace velarin
