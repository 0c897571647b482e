#pragma once

#include <vector>

#include "host/platform/machine.h"
#include "protocol/records.h"

namespace velarin::system {

// The volume maps: volumes without a capacity left out, the first of each name kept, the system volume
// ("/") first and the rest in mount order.
std::vector<protocol::DiskInfo> volumeMaps(const std::vector<platform::Volume>& volumes);

// Operating system, host and user names, processor, cores, memory totals, uptime, home folder and the
// mounted volumes.
protocol::SystemInfo systemInfo();

}  // namespace velarin::system
