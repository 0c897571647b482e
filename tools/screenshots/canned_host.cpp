#include "tools/screenshots/canned_host.h"

namespace velarin::tools {

CannedHost::CannedHost(wire::BinaryMessenger& host) : methods_(host, "velarin/native") {
    answers_["homeDir"] = wire::Value("/Users/sara");
    answers_["systemInfo"] = wire::Map{
        {"os", "macOS"},         {"osVersion", "15.2"},      {"host", "Sara's MacBook Pro"},
        {"user", "Sara Karimi"}, {"cpu", "Apple M3 Pro"},     {"arch", "arm64"},
        {"cores", 12},           {"memTotal", 36'000'000'000}, {"uptime", 302'400},
        {"disks", wire::List{wire::Map{{"name", "Macintosh HD"}, {"total", 994'662'584'320}, {"free", 212'400'000'000},
                                       {"used", 782'262'584'320}, {"isSystem", true}}}},
    };
    answers_["memoryInfo"] = wire::Map{{"total", 36'000'000'000}, {"used", 22'100'000'000}, {"free", 13'900'000'000},
                                      {"active", 12'000'000'000}, {"wired", 4'100'000'000}, {"compressed", 2'000'000'000},
                                      {"cached", 6'000'000'000}, {"processes", wire::List{}}};
    methods_.setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
        auto it = answers_.find(call.method);
        if (it == answers_.end()) return result.success();
        result.success(it->second);
    });
}

}  // namespace velarin::tools
