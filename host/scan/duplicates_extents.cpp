/*
 * Finds out through Linux's FIEMAP request where a file's data lies, and from that whether two
 * files occupy the same blocks. A check of the file system type tells whether a map is worth
 * reading, the map is then read in batches, and two finished maps are compared. Where the platform
 * lacks the request, no map is given.
 */
#include "host/scan/duplicates_extents.h"

#include <sys/ioctl.h>
#include <sys/vfs.h>
#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>

namespace velarin::scan {

bool mayShareData(int fd) {
#if defined(__linux__)
    struct statfs fs {};
    // A file system that cannot be queried counts as one that does not share.
    if (::fstatfs(fd, &fs) != 0) return false;
    // XFS, Btrfs, OCFS2, bcachefs: those that reflink and say which extents are shared.
    switch (static_cast<std::uint32_t>(fs.f_type)) {
        case 0x58465342u:
        case 0x9123683Eu:
        case 0x7461636Fu:
        case 0xCA451A4Eu: return true;
        default: return false;
    }
#else
    (void)fd;
    return false;
#endif
}

std::optional<DataMap> dataMapOf(int fd) {
#if defined(__linux__) && defined(FS_IOC_FIEMAP)
    constexpr std::uint32_t kBatch = 64;
    // Flags that leave the place of the data unknown or not its own: no claim of sharing rests on them.
    constexpr std::uint32_t kUnplaced = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                        FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                        FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_UNWRITTEN;
    const std::size_t bytes = sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent);
    // Allocated as 64-bit words, rounded up, so that the header and the extents behind it are
    // aligned for their 64-bit fields.
    auto buffer = std::make_unique<std::uint64_t[]>((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* request = reinterpret_cast<struct fiemap*>(buffer.get());
    DataMap map;
    bool placed = true;
    std::uint64_t start = 0;
    for (;;) {
        // The kernel writes its results into this same buffer, so each round starts from a cleared
        // request.
        std::memset(request, 0, bytes);
        request->fm_start = start;
        request->fm_length = FIEMAP_MAX_OFFSET - start;
        request->fm_extent_count = kBatch;
        // No FIEMAP_FLAG_SYNC: looking must not write anything out.
        int result = 0;
        do result = ::ioctl(fd, FS_IOC_FIEMAP, request);
        while (result != 0 && errno == EINTR);
        if (result != 0) return std::nullopt;
        // Also the way out for an empty file or one that is all holes: the map stays without
        // extents.
        if (request->fm_mapped_extents == 0) break;
        bool last = false;
        for (std::uint32_t i = 0; i < request->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = request->fm_extents[i];
            // The batches must follow each other; a file rewritten meanwhile is not mapped.
            if (!map.extents.empty() && e.fe_logical < map.extents.back().logical + map.extents.back().length)
                return std::nullopt;
            map.extents.push_back({e.fe_logical, e.fe_physical, e.fe_length});
            if (e.fe_flags & FIEMAP_EXTENT_SHARED) map.sharedBytes += e.fe_length;
            else placed = false;
            if (e.fe_flags & kUnplaced) placed = false;
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
        }
        // A short batch means nothing is left: 130 extents come as 64, 64 and 2.
        if (last || request->fm_mapped_extents < kBatch) break;
        start = map.extents.back().logical + map.extents.back().length;
    }
    // The flag starts out true, so a file without extents has to be ruled out separately.
    map.whollyShared = placed && !map.extents.empty();
    return map;
#else
    (void)fd;
    return std::nullopt;
#endif
}

// A map does not record its device, so equal physical offsets mean the same blocks only for two
// files on one device.
bool shareAllData(const DataMap& a, const DataMap& b) {
    return a.whollyShared && b.whollyShared && a.extents == b.extents;
}

}  // namespace velarin::scan
