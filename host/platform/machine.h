#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::platform {

// Physical memory in bytes, split the way the memory view shows it. `ok` is false when the split could
// not be read; `total` is filled either way.
struct MemoryCounters {
    bool ok = false;
    std::int64_t total = 0;
    std::int64_t used = 0;
    std::int64_t free = 0;
    std::int64_t cached = 0;
    std::int64_t wired = 0;
    std::int64_t compressed = 0;
};
MemoryCounters readMemory();

// The Linux split from the text of /proc/meminfo: used = MemTotal − MemAvailable, free = MemAvailable,
// cached = Cached + Buffers, wired = Unevictable + SUnreclaim + KernelStack + PageTables,
// compressed = Zswap.
MemoryCounters parseMeminfo(std::string_view text);

// A mounted volume the user would recognise as a disk, in mount order.
struct Volume {
    std::string name;
    std::string path;
    std::int64_t total = 0;
    std::int64_t free = 0;
    bool removable = false;
};
std::vector<Volume> mountedVolumes();

#if !defined(__APPLE__)
// File system labels by the (resolved) device that carries them, from /dev/disk/by-label in the system root.
std::map<std::string, std::string> labelsByDevice();
// The name people know a volume by: its label, else "" for the root file system (which the UI names in
// the user's language), else the last component of its mount point.
std::string volumeName(const std::string& device, const std::string& mountPoint,
                       const std::map<std::string, std::string>& labels);
#endif

struct OperatingSystem {
    std::string name;
    std::string version;
};
OperatingSystem operatingSystem();

std::string hostName();
// The user's full name, else the login name.
std::string userFullName();
std::string processorBrand();
std::string architecture();
int processorCount();
std::int64_t uptimeSeconds();

// The program and arguments that list processes as "pid rss-in-KiB command", largest memory first.
std::vector<std::string> processListing();

}  // namespace velarin::platform
