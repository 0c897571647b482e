/*
 * Gathers the machine's description from the platform functions and memoryInfo into one record.
 * systemInfo passes the mounted volumes through volumeMaps, which filters and orders them and
 * works only on its argument.
 */
#include "host/system/system_info.h"

#include <algorithm>
#include <set>

#include "host/platform/locations.h"
#include "host/system/memory.h"

namespace velarin::system {

std::vector<protocol::DiskInfo> volumeMaps(const std::vector<platform::Volume>& volumes) {
    std::vector<protocol::DiskInfo> maps;
    std::set<std::string, std::less<>> names;
    for (const platform::Volume& v : volumes) {
        // Checked before the name is recorded, so a volume without capacity cannot keep out a real
        // one of the same name.
        if (v.total <= 0) continue;
        if (!names.insert(v.name).second) continue;  // the first volume of a name wins
        // A negative figure counts as no free space: total 100 and free -1 give free 0 and used
        // 100.
        const std::int64_t free = std::max<std::int64_t>(v.free, 0);
        maps.push_back({.name = v.name,
                        .total = v.total,
                        .free = free,
                        .used = v.total - free,
                        .isSystem = v.path == "/",
                        .path = v.path,
                        .isRemovable = v.removable});
    }
    // The stable form is needed to keep the remaining volumes in mount order.
    std::stable_partition(maps.begin(), maps.end(), [](const protocol::DiskInfo& d) { return d.isSystem; });
    return maps;
}

protocol::SystemInfo systemInfo() {
    // Read once, so that the total and the used figure come from the same reading.
    const protocol::MemoryInfo memory = memoryInfo();
    const platform::OperatingSystem os = platform::operatingSystem();
    return {.os = os.name,
            .osVersion = os.version,
            .host = platform::hostName(),
            .user = platform::userFullName(),
            .cpu = platform::processorBrand(),
            .arch = platform::architecture(),
            .cores = platform::processorCount(),
            .memTotal = memory.total,
            .uptime = platform::uptimeSeconds(),
            .disks = volumeMaps(platform::mountedVolumes()),
            .memUsed = memory.used,
            .home = platform::homeDirectory()};
}

}  // namespace velarin::system
