#include "tools/screenshots/canned_host.h"

#include <algorithm>

namespace velarin::tools {

namespace {

wire::Value diskNode(const std::string& name, const std::string& path, std::int64_t size, wire::List children = {}) {
    const bool other = name == "…";
    return wire::Map{{"name", name},          {"path", other ? std::string() : path},
                     {"size", size},          {"files", other ? 0 : std::max<std::int64_t>(1, size / 4'000'000)},
                     {"isDir", !children.empty()}, {"isOther", other},
                     {"children", std::move(children)}};
}

// A home folder as the analyser answers it: a few large folders, many small ones, the summary node.
wire::Value diskTree() {
    const std::string home = "/Users/sara";
    auto folder = [&home](const std::string& name, std::vector<std::pair<std::string, std::int64_t>> parts) {
        wire::List children;
        std::int64_t size = 0;
        for (const auto& [child, bytes] : parts) {
            children.push_back(diskNode(child, home + "/" + name + "/" + child, bytes));
            size += bytes;
        }
        return diskNode(name, home + "/" + name, size, std::move(children));
    };
    wire::List top = {
        folder("Movies", {{"Holiday 2025.mov", 9'300'000'000}, {"Wedding", 6'100'000'000}, {"Screen recordings", 2'400'000'000},
                          {"Trailers", 900'000'000}, {"…", 300'000'000}}),
        folder("Library", {{"Caches", 4'200'000'000}, {"Application Support", 3'900'000'000}, {"Containers", 2'100'000'000},
                           {"Mail", 1'200'000'000}, {"Logs", 400'000'000}, {"…", 350'000'000}}),
        folder("Documents", {{"Thesis", 2'600'000'000}, {"Scans", 1'800'000'000}, {"Invoices", 600'000'000},
                             {"Notes", 200'000'000}}),
        folder("Pictures", {{"Photos Library.photoslibrary", 7'400'000'000}, {"RAW shoot", 3'000'000'000}}),
        folder("Downloads", {{"Ventura.dmg", 7'400'000'000}, {"Photos backup.zip", 4'800'000'000}, {"Installers", 900'000'000}}),
        folder("Music", {{"Podcasts", 3'800'000'000}, {"Albums", 1'900'000'000}}),
        folder("Developer", {{"velarin", 1'400'000'000}, {"sandbox", 600'000'000}}),
        diskNode(".zsh_history", home + "/.zsh_history", 90'000'000),
        diskNode("…", "", 450'000'000),
    };
    std::int64_t size = 0;
    for (const wire::Value& child : top) size += *child.find("size")->asInt();
    return diskNode("sara", home, size, std::move(top));
}

}  // namespace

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
    answers_["analyzeDisk"] = diskTree();
    methods_.setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
        auto it = answers_.find(call.method);
        if (it == answers_.end()) return result.success();
        result.success(it->second);
    });
}

}  // namespace velarin::tools
