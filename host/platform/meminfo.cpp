/*
 * Collects the "name: number" lines in a map, then derives the split from it.
 */
#include <map>
#include <sstream>

#include "host/platform/machine.h"

namespace velarin::platform {

MemoryCounters parseMeminfo(std::string_view text) {
    std::map<std::string, std::int64_t, std::less<>> kib;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        try {
            // stoll skips the blanks and stops at " kB"; a line without a number is skipped.
            kib[line.substr(0, colon)] = std::stoll(line.substr(colon + 1));
        } catch (const std::exception&) {
        }
    }
    auto bytes = [&](std::string_view key) {
        auto it = kib.find(key);
        // A missing key counts as 0; 2048 KiB gives 2097152 bytes.
        return it == kib.end() ? std::int64_t{0} : it->second * 1024;
    };
    MemoryCounters m;
    m.total = bytes("MemTotal");
    // MemAvailable is tested by presence, since 0 is a valid reading.
    if (m.total == 0 || !kib.contains("MemAvailable")) return m;
    m.ok = true;
    m.free = bytes("MemAvailable");
    m.used = m.total - m.free;
    m.cached = bytes("Cached") + bytes("Buffers");
    m.wired = bytes("Unevictable") + bytes("SUnreclaim") + bytes("KernelStack") + bytes("PageTables");
    m.compressed = bytes("Zswap");
    return m;
}

}  // namespace velarin::platform
