#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/core/digest_cache.h"

namespace velarin::scan {

using Sha256 = std::array<std::uint8_t, 32>;

// While one lives, a digest of the first 64 KiB or of all of a file is taken from `cache` when it knows
// the exact status of the file opened (device, inode, size, both times), and what is read is given to
// it. The duplicate scan that makes it reaches the digests only through the routines below, so the
// cache goes with that scan and no other. One at a time; none (null): every file is read.
class DigestCacheScope {
public:
    explicit DigestCacheScope(DigestCache* cache);
    ~DigestCacheScope();
    DigestCacheScope(const DigestCacheScope&) = delete;
    DigestCacheScope& operator=(const DigestCacheScope&) = delete;
};

// The digest as 64 lower-case hexadecimal characters.
std::string hexDigest(const Sha256& digest);

// The lower-case hexadecimal SHA-256 of the first `limit` bytes of the file at `path` (all of it
// without a limit), read in chunks of at most 1 MiB. Nothing when it cannot be opened or read, or is not
// a regular file; links are not followed.
std::optional<std::string> hashFile(const std::string& path, std::optional<std::int64_t> limit = std::nullopt);

// Which file a path led to when a walk met it.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileKey&) const = default;
};

// How one digest is taken.
struct DigestRead {
    std::optional<std::int64_t> limit;  // bytes from the start; none: all of it
    const FileKey* expected = nullptr;  // the file must still be this one; none: any regular file
    bool mustBeUnchanged = false;       // nothing when the file changed while it was read
    // Looks at the open file once it was read (its status as the read began).
    std::function<void(int fd, const struct stat& st)> opened;
};

// What one read gives besides the digest.
struct DigestSeen {
    struct stat st {};   // the file's status as the read began
    bool whole = false;  // the read took in all of it, and it did not change meanwhile
};

// The digest of the regular file at `path`, never following a link; nothing when it cannot be opened or
// read, is not the file expected, or (asked so) changed while it was read.
std::optional<Sha256> digestOf(const std::string& path, const DigestRead& how, DigestSeen* seen = nullptr);
// The same for the entry `name` of the open folder `dirFd`.
std::optional<Sha256> digestAt(int dirFd, const std::string& name, const DigestRead& how, DigestSeen* seen = nullptr);

// The full digest of two files when their bytes are the same, nothing when they differ or either cannot
// be read or changed while read. Equal bytes are exactly what equal digests stand for; comparing lets one
// digest serve for both, and a pair that differs stops at the first different chunk. Each file's status
// as read goes to its `seen`.
std::optional<Sha256> digestOfSamePair(const std::string& pathA, const FileKey& a, struct stat& seenA,
                                       const std::string& pathB, const FileKey& b, struct stat& seenB);

}  // namespace velarin::scan
