#include "host/system/system_info.h"

#include <algorithm>
#include <set>

#include "host/platform/locations.h"
#include "host/system/memory.h"

namespace velarin::system {

wire::List volumeMaps(const std::vector<platform::Volume>& volumes) {
    wire::List maps;
    std::set<std::string, std::less<>> names;
    for (const platform::Volume& v : volumes) {
        if (v.total <= 0) continue;
        if (!names.insert(v.name).second) continue;  // the first volume of a name wins
        const std::int64_t free = std::max<std::int64_t>(v.free, 0);
        maps.push_back(wire::Map{{"name", v.name},          {"path", v.path},           {"total", v.total},
                                 {"free", free},            {"used", v.total - free},   {"isSystem", v.path == "/"},
                                 {"isRemovable", v.removable}});
    }
    std::stable_partition(maps.begin(), maps.end(), [](const wire::Value& m) { return *m.find("isSystem") == wire::Value(true); });
    return maps;
}

wire::Value systemInfo() {
    const wire::Value memory = memoryInfo();
    auto memoryValue = [&memory](std::string_view key) {
        const wire::Value* v = memory.find(key);
        const std::int64_t* i = v ? v->asInt() : nullptr;
        return i ? *i : 0;
    };
    const platform::OperatingSystem os = platform::operatingSystem();
    return wire::Map{{"os", os.name},
                     {"osVersion", os.version},
                     {"host", platform::hostName()},
                     {"user", platform::userFullName()},
                     {"cpu", platform::processorBrand()},
                     {"arch", platform::architecture()},
                     {"cores", platform::processorCount()},
                     {"memTotal", memoryValue("total")},
                     {"memUsed", memoryValue("used")},
                     {"uptime", platform::uptimeSeconds()},
                     {"disks", volumeMaps(platform::mountedVolumes())},
                     {"home", platform::homeDirectory()}};
}

}  // namespace velarin::system
