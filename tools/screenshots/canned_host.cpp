/*
 * Stands in for the native side of a method channel with fixed, made-up data, so that screens can
 * be filled without reading a real machine. Free functions build one answer each as nested wire
 * maps and lists, with sums worked out from their parts where a total must match. CannedHost keeps
 * answers, failures and held calls by method name, and its handler consults them on each incoming
 * call. Callers can replace an answer, make a method fail, or hold its replies and let them go
 * later.
 */
#include "tools/screenshots/canned_host.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>

namespace velarin::tools {
namespace {

// Describes a file from its path alone; nothing is looked up on disk. A path ending in
// /Export/IMG_0412.HEIC gives that last part as the name and "heic" as the extension.
wire::Value file(const std::string& path, std::int64_t size, std::int64_t modified = 1'765'000'000) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension, so ".npmrc" would get an empty
    // one. Folders are treated alike: a cache folder named as a dotted id gets its last part as
    // extension.
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
    // Passed as unsigned char because std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold for non-ASCII bytes.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return wire::Map{{"path", path}, {"name", name}, {"ext", ext}, {"size", size}, {"modified", modified}};
}

}  // namespace

// Gives one system disk with plenty of room, or a nearly full one with three more disks beside it.
// Used space of the system disk is derived: 994,662,584,320 less 61,400,000,000 free leaves
// 933,262,584,320, about 94 percent.
wire::Value cannedSystemInfo(bool fullDisk) {
    const std::int64_t total = 994'662'584'320;
    const std::int64_t free = fullDisk ? 61'400'000'000 : 212'400'000'000;
    wire::List disks{wire::Map{{"name", "Macintosh HD"}, {"total", total}, {"free", free}, {"used", total - free}, {"isSystem", true}}};
    if (fullDisk) {
        // The figures of the added disks are written out by hand, so used and free must be kept
        // adding up to the total: 1,360 and 640 billion make 2,000 billion here.
        disks.push_back(wire::Map{{"name", "Backup"}, {"total", 2'000'000'000'000}, {"free", 640'000'000'000},
                                  {"used", 1'360'000'000'000}, {"isSystem", false}});
        disks.push_back(wire::Map{{"name", "Photos Archive"}, {"total", 1'000'000'000'000}, {"free", 90'000'000'000},
                                  {"used", 910'000'000'000}, {"isSystem", false}});
        disks.push_back(wire::Map{{"name", "USB"}, {"total", 64'000'000'000}, {"free", 60'000'000'000},
                                  {"used", 4'000'000'000}, {"isSystem", false}});
    }
    return wire::Map{
        {"os", "macOS"},         {"osVersion", "15.2"},        {"host", "Sara's MacBook Pro"},
        {"user", "Sara Karimi"}, {"cpu", "Apple M3 Pro"},      {"arch", "arm64"},
        {"cores", 12},           {"memTotal", 36'000'000'000}, {"uptime", 302'400},
        {"disks", std::move(disks)},
    };
}

// The flag changes used, compressed and pressure; the other figures stay the same. Pressure is a
// number of its own, not the used share: 22.1 of 36 billion bytes is about 61 percent, yet the
// calm case reports 34.
wire::Value cannedMemoryInfo(bool highPressure) {
    return wire::Map{{"total", 36'000'000'000},   {"used", highPressure ? 33'100'000'000 : 22'100'000'000},
                     {"free", 2'900'000'000},     {"wired", 4'100'000'000},
                     {"compressed", highPressure ? 0 : 2'000'000'000},
                     {"cached", 6'000'000'000},   {"pressure", highPressure ? 91 : 34},
                     {"topProcesses", wire::List{wire::Map{{"name", "Google Chrome Helper (Renderer)"}, {"mem", 2'400'000'000}},
                                                 wire::Map{{"name", "Xcode"}, {"mem", 1'900'000'000}},
                                                 wire::Map{{"name", "Figma"}, {"mem", 1'100'000'000}},
                                                 wire::Map{{"name", "WindowServer"}, {"mem", 640'000'000}},
                                                 wire::Map{{"name", "Spotify"}, {"mem", 410'000'000}}}}};
}

wire::Value cannedStartupItems() {
    auto item = [](const char* id, const char* name, const char* path, const char* kind, bool enabled, bool editable) {
        return wire::Value(wire::Map{{"id", id}, {"name", name}, {"path", path}, {"kind", kind}, {"enabled", enabled},
                                     {"editable", editable}});
    };
    // The part of the id before the colon goes with the kind: login, agent, global or daemon.
    // Login items and user agents are editable, global agents and daemons are not, and both groups
    // include items that are enabled.
    return wire::Map{{"items", wire::List{
        item("login:Spotify", "Spotify", "/Applications/Spotify.app", "loginItem", true, true),
        item("agent:com.google.keystone", "com.google.keystone.agent",
             "/Users/sara/Library/LaunchAgents/com.google.keystone.agent.plist", "userAgent", true, true),
        item("agent:com.dropbox.update", "com.dropbox.DropboxUpdater.wake",
             "/Users/sara/Library/LaunchAgents/com.dropbox.DropboxUpdater.wake.plist", "userAgent", false, true),
        item("global:com.adobe.ccxprocess", "com.adobe.ccxprocess", "/Library/LaunchAgents/com.adobe.ccxprocess.plist",
             "globalAgent", true, false),
        item("daemon:com.docker.vmnetd", "com.docker.vmnetd", "/Library/LaunchDaemons/com.docker.vmnetd.plist", "daemon",
             true, false),
        item("daemon:org.example.backup", "org.example.backup.helper", "/Library/LaunchDaemons/org.example.backup.helper.plist",
             "daemon", false, false),
    }}};
}

wire::Value cannedJunk() {
    // Adds up the items before they are moved into the map, so a category's size matches what it
    // lists. Each item needs an integer "size", since the result of asInt is dereferenced without
    // a check; file() supplies one.
    auto category = [](const char* id, wire::List items) {
        std::int64_t size = 0;
        for (const auto& i : items) size += *i.find("size")->asInt();
        return wire::Value(wire::Map{{"id", id}, {"size", size}, {"items", std::move(items)}});
    };
    wire::List caches;
    const char* apps[] = {"com.apple.Safari", "com.spotify.client", "com.google.Chrome", "com.microsoft.VSCode",
                          "com.apple.Music", "org.mozilla.firefox", "com.figma.Desktop", "com.tinyspeck.slackmacgap"};
    std::int64_t size = 1'240'000'000;
    for (const char* app : apps) {
        caches.push_back(file(std::string("/Users/sara/Library/Caches/") + app, size));
        // Each cache is six tenths of the one before: 1,240,000,000, then 744,000,000, then
        // 446,400,000. Multiplying first matters, as 6 / 10 alone is 0 in integer arithmetic.
        size = size * 6 / 10;
    }
    wire::List categories{
        category("userCache", std::move(caches)),
        category("developer", {file("/Users/sara/.npm/_cacache/index-v5/1f", 880'000'000),
                               file("/Users/sara/Library/Developer/Xcode/DerivedData", 2'410'000'000)}),
        category("browsers", {file("/Users/sara/Library/Caches/Google/Chrome/Default/Cache", 612'000'000)}),
        category("userLogs", {file("/Users/sara/Library/Logs/DiagnosticReports", 48'000'000),
                              file("/Library/Logs/system.log", 12'000'000)}),
        category("trash", {file("/Users/sara/.Trash/Old installer.dmg", 1'100'000'000)}),
        category("systemCache", {file("/Library/Caches/com.apple.iconservices.store", 230'000'000)}),
        category("somethingNew", {file("/Users/sara/Library/Containers/tmp", 4'000'000)}),
    };
    std::int64_t total = 0;
    // Summed while the categories are still in place, because the next line moves them away. With
    // the sizes above the total comes to 8,343,931,904.
    for (const auto& c : categories) total += *c.find("size")->asInt();
    return wire::Map{{"categories", std::move(categories)}, {"total", total}};
}

// Listed from largest to smallest, from 9.3 billion bytes down to 120 million. Modification times
// are given for each entry instead of the default and follow no order, so sorting by date gives a
// different list than sorting by size.
wire::Value cannedLarge() {
    return wire::Map{{"items", wire::List{
        file("/Users/sara/Movies/Holiday 2025.mov", 9'300'000'000, 1'761'000'000),
        file("/Users/sara/Downloads/Ventura.dmg", 12'100'000'000 / 2, 1'700'000'000),
        file("/Users/sara/VMs/ubuntu-24.04.qcow2", 4'200'000'000, 1'731'000'000),
        file("/Users/sara/Pictures/Panorama.psd", 2'600'000'000, 1'750'000'000),
        file("/Users/sara/Movies/Screen recording.mp4", 1'800'000'000, 1'764'000'000),
        file("/Users/sara/Documents/Thesis scans.pdf", 940'000'000, 1'690'000'000),
        file("/Users/sara/Music/Podcast archive.m4a", 620'000'000, 1'650'000'000),
        file("/Users/sara/Movies/Trailer.mkv", 260'000'000, 1'740'000'000),
        file("/Users/sara/Pictures/RAW/DSC_0192.raw", 120'000'000, 1'745'000'000),
    }}};
}

wire::Value cannedDuplicates() {
    // Copies in a group share one size, and wasted counts all but one of them: three installers of
    // 88,000,000 bytes waste 176,000,000. The count is taken before the list is moved into the
    // map.
    auto group = [](const char* hash, std::int64_t size, std::vector<std::pair<const char*, std::int64_t>> files) {
        wire::List list;
        for (const auto& [path, modified] : files) list.push_back(file(path, size, modified));
        const auto n = static_cast<std::int64_t>(list.size());
        return wire::Value(wire::Map{{"size", size}, {"wasted", size * (n - 1)}, {"hash", hash}, {"files", std::move(list)}});
    };
    return wire::Map{{"groups", wire::List{
        group("9f2c4e1ab37d0c55e8f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7", 412'000'000,
              {{"/Users/sara/Movies/Holiday 2025 (export).mp4", 1'761'000'000}, {"/Users/sara/Desktop/Holiday 2025.mp4", 1'762'000'000}}),
        group("a1b2c3d4", 88'000'000,
              {{"/Users/sara/Downloads/Installer.pkg", 1'700'000'000}, {"/Users/sara/Downloads/Installer (1).pkg", 1'701'000'000},
               {"/Users/sara/Documents/Setup/Installer.pkg", 1'650'000'000}}),
        group("c0ffee00aa55bb66cc77dd88ee99ff0011223344556677889900aabbccddeeff", 6'400'000,
              {{"/Users/sara/Pictures/2024/IMG_0412.HEIC", 1'720'000'000}, {"/Users/sara/Pictures/Export/IMG_0412.HEIC", 1'730'000'000}}),
        group("7e57ab1e7e57ab1e7e57ab1e7e57ab1e7e57ab1e7e57ab1e7e57ab1e7e57ab1e", 3'100'000,
              {{"/Users/sara/Documents/Thesis.pdf", 1'690'000'000}, {"/Users/sara/Documents/Backup/Thesis.pdf", 1'691'000'000}}),
    }}};
}

namespace {

// A round icon in two colours, as an application would bring one.
std::string cannedIcon(QColor from, QColor to) {
    // Draws on a transparent square, leaving a margin of 4 pixels around the rounded shape so that
    // its smoothed edges are not cut off.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 28, 28);
    // An alpha of 220 out of 255 lets a little of the gradient show through the disc.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(64, 64), 30, 30);
    // Painting has to be finished before the image is saved below.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Plain base64 of the PNG bytes, with no data-URL prefix in front.
    return png.toBase64().toStdString();
}

}  // namespace

wire::Value cannedApps() {
    // The icon is optional and stays an empty string when left out. Three of the entries bring a
    // drawn one, so the list shows apps with and without an icon. The system flag is passed in for
    // each entry and not worked out from the bundle id.
    auto app = [](const char* name, const char* path, const char* id, const char* version, std::int64_t size, bool system,
                  std::string icon = {}) {
        return wire::Value(wire::Map{{"name", name}, {"path", path}, {"bundleId", id}, {"version", version}, {"size", size},
                                     {"isApple", system}, {"icon", std::move(icon)}});
    };
    return wire::Map{{"apps", wire::List{
        app("Final Cut Pro", "/Applications/Final Cut Pro.app", "com.apple.FinalCut", "11.0", 6'800'000'000, false,
            cannedIcon(QColor(0x33, 0x33, 0x44), QColor(0x8B, 0x7C, 0xF6))),
        app("Xcode", "/Applications/Xcode.app", "com.apple.dt.Xcode", "16.2", 5'100'000'000, true),
        app("Blender", "/Applications/Blender.app", "org.blenderfoundation.blender", "4.3.2", 1'400'000'000, false,
            cannedIcon(QColor(0xFF, 0xB4, 0x54), QColor(0xEA, 0x76, 0x00))),
        app("Slack", "/Applications/Slack.app", "com.tinyspeck.slackmacgap", "4.41.105", 540'000'000, false),
        app("Visual Studio Code", "/Applications/Visual Studio Code.app", "com.microsoft.VSCode", "1.96.0", 520'000'000, false,
            cannedIcon(QColor(0x0E, 0xA5, 0xE9), QColor(0x00, 0x5F, 0xB8))),
        app("Safari", "/Applications/Safari.app", "com.apple.Safari", "18.2", 18'000'000, true),
        app("iTerm", "/Applications/iTerm.app", "com.googlecode.iterm2", "3.5.10", 96'000'000, false),
        app("VLC", "/Applications/VLC.app", "org.videolan.vlc", "3.0.21", 180'000'000, false),
        app("Obsidian", "/Applications/Obsidian.app", "md.obsidian", "1.7.7", 410'000'000, false),
    }}};
}

wire::Value cannedLeftovers() {
    auto item = [](const char* path, std::int64_t size, bool weak) {
        const std::string p = path;
        // Shortens the home folder to a tilde, so a path under it shows as ~/Library/Logs and so
        // on. The prefix is cut by length without being compared, so each path given here has to
        // begin with that folder.
        return wire::Value(wire::Map{{"path", p}, {"name", "~" + p.substr(std::string("/Users/sara").size())},
                                     {"size", size}, {"weak", weak}});
    };
    return wire::Map{{"items", wire::List{
        item("/Users/sara/Library/Application Support/Blender", 312'000'000, false),
        item("/Users/sara/Library/Caches/org.blenderfoundation.blender", 84'000'000, false),
        item("/Users/sara/Library/Preferences/org.blenderfoundation.blender.plist", 12'000, false),
        item("/Users/sara/Library/Logs/Blender Render", 2'400'000, true),
    }}};
}

namespace {

// Builds one node of the disk tree. The name "…" marks the summary node, which gets an empty path
// and a file count of 0. For other nodes the count is made up from the size, one file per
// 4,000,000 bytes and at least one: 90,000,000 bytes give 22.
wire::Value diskNode(const std::string& name, const std::string& path, std::int64_t size, wire::List children = {}) {
    const bool other = name == "…";
    return wire::Map{{"name", name},          {"path", other ? std::string() : path},
                     {"size", size},          {"files", other ? 0 : std::max<std::int64_t>(1, size / 4'000'000)},
                     {"isDir", !children.empty()}, {"isOther", other},
                     {"children", std::move(children)}};
}

}  // namespace

// A home folder as the analyser answers it: a few large folders, many small ones, the summary node.
wire::Value cannedDiskTree() {
    const std::string home = "/Users/sara";
    // Makes a folder one level deep whose size is the sum of its parts: the five under Movies add
    // up to 19,000,000,000. Child paths are joined from home, folder and child name, and diskNode
    // drops the path again for a "…" part.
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
    // Summed before the move below, so the root matches its children: 68,090,000,000 bytes in all.
    for (const wire::Value& child : top) size += *child.find("size")->asInt();
    return diskNode("sara", home, size, std::move(top));
}


// Sets up answers for the methods listed here. The junk, large-file and duplicate data are not
// among them, so a caller that wants those adds them through answer().
CannedHost::CannedHost(wire::BinaryMessenger& host) : methods_(host, "velarin/native") {
    answers_["homeDir"] = wire::Value("/Users/sara");
    answers_["systemInfo"] = cannedSystemInfo(false);
    answers_["memoryInfo"] = cannedMemoryInfo(false);
    answers_["analyzeDisk"] = cannedDiskTree();
    answers_["listApps"] = cannedApps();
    answers_["appLeftovers"] = cannedLeftovers();
    answers_["listStartupItems"] = cannedStartupItems();
    // The handler captures this, so the object must stay alive at the same address while calls can
    // still arrive. Holding comes before failure, and failure before a stored answer.
    methods_.setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
        // The call gets no reply yet; its result waits in the list until release() is called for
        // the method.
        if (auto held = held_.find(call.method); held != held_.end()) return held->second.push_back(std::move(result));
        if (auto failure = failures_.find(call.method); failure != failures_.end())
            return result.error("io", failure->second);
        auto it = answers_.find(call.method);
        // A method with no stored answer succeeds without a value instead of being reported as not
        // implemented.
        if (it == answers_.end()) return result.success();
        result.success(it->second);
    });
}

// Clears an earlier failure first, since the handler looks at failures before answers and would go
// on reporting it. A hold on the method stays in force.
void CannedHost::answer(const std::string& method, wire::Value value) {
    failures_.erase(method);
    answers_[method] = std::move(value);
}

// The stored answer is kept but hidden until answer() removes the failure. Failing again replaces
// the message.
void CannedHost::fail(const std::string& method, const std::string& message) { failures_[method] = message; }

// Indexing creates an empty list if there is none, and the presence of that entry is what makes
// the handler hold calls. Holding twice keeps the results already waiting.
void CannedHost::hold(const std::string& method) { held_[method]; }

void CannedHost::release(const std::string& method) {
    // Taking the entry out before replying ends the hold first, so a new call that arrives during
    // a reply is answered at once and does not grow the list being walked. A method that isn't
    // held is left alone.
    auto held = held_.extract(method);
    if (held.empty()) return;
    for (wire::MethodResult& result : held.mapped()) {
        // The outcome is looked up now and not when the call came in, so an answer() or fail()
        // made during the hold decides what the waiting calls get. They are served in the order
        // they arrived, with the same precedence as in the handler.
        if (auto failure = failures_.find(method); failure != failures_.end()) result.error("io", failure->second);
        else if (auto it = answers_.find(method); it != answers_.end()) result.success(it->second);
        else result.success();
    }
}

}  // namespace velarin::tools
