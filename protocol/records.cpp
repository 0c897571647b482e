/*
 * Settles a decoded file item's identity and picks the system volume among the disks.
 */
#include "protocol/records.h"

namespace velarin::protocol {

void FileItem::decoded() {
    hasIdentity = (keys & kDevice) && (keys & kTimes);
    // Device and inode stay, as junk items are sent back with those two alone.
    if (!hasIdentity) changedNs = modifiedNs = 0;
}

std::optional<DiskInfo> SystemInfo::systemDisk() const {
    if (disks.empty()) return std::nullopt;
    for (const DiskInfo& d : disks)
        if (d.isSystem) return d;
    return disks.front();
}

}  // namespace velarin::protocol
