/*
 * Lists, switches and removes what starts with the session. The three public functions forward to
 * the platform's table, which on macOS leads back to the macos functions here. Those read the
 * property lists in three launchd folders, compare them with what launchctl prints, and ask System
 * Events for login items. An item's id and kind carry all that a later change needs: the id is the
 * property list's path, or the name for a login item, and the kind selects the launchd domain and
 * whether the privileged shell is used.
 */
#include "host/system/startup_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "host/core/runners.h"
#include "host/delete/deleter.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/privileged_shell.h"
#include "host/system/linux_startup_items.h"
#include "host/system/property_list.h"
#include "host/system/platform_sources.h"

namespace velarin::system {
namespace {

// Each item on a line of its own, name and path split by a tab, so that a name or path holding ", "
// (which the plain list reply would make ambiguous) stays paired with its own counterpart.
constexpr const char* kLoginItemsScript =
    "tell application \"System Events\"\n"
    "\tset out to \"\"\n"
    "\trepeat with anItem in every login item\n"
    "\t\tset itemPath to \"\"\n"
    "\t\ttry\n"
    "\t\t\tset itemPath to (path of anItem) as text\n"
    "\t\tend try\n"
    "\t\tset out to out & (name of anItem) & tab & itemPath & linefeed\n"
    "\tend repeat\n"
    "\treturn out\n"
    "end tell";

// A folder of launchd property lists and the kind given to every item found in it.
struct LaunchdFolder {
    std::string path;
    const char* kind;
};

std::vector<LaunchdFolder> launchdFolders() {
    return {{platform::homeDirectory() + "/Library/LaunchAgents", "userAgent"},
            {platform::systemPath("/Library/LaunchAgents"), "globalAgent"},
            {platform::systemPath("/Library/LaunchDaemons"), "daemon"}};
}

std::string launchctl() { return platform::systemPath("/bin/launchctl"); }

// The launchd domain of the user's graphical session: user ID 501 gives "gui/501".
std::string userDomain() { return "gui/" + std::to_string(::getuid()); }

std::string freshUuid() {
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    // The high four bits become 4 and the low four stay random: 0xA7 turns into 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become binary 10, the standard UUID variant: 0xFF turns into 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 hexadecimal digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// True only when every byte was written, flushed to disk and the file closed without error; a
// short write counts as failure. Callers add O_CREAT and O_EXCL, so an existing file or link at
// the path makes the open fail instead of being written through.
bool writeWhole(const std::string& path, const std::string& bytes, int flags) {
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    // Closing comes first in the expression so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

// Replaces the file at `path` in one step: a reader sees the old or the new contents, never a part.
bool writeAtomically(const std::string& path, const std::string& bytes) {
    // The temporary file sits beside its target because rename can only replace a file within one
    // file system.
    std::string temp = path + ".velarin-" + freshUuid();
    if (!writeWhole(temp, bytes, O_CREAT | O_EXCL)) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// On failure the script's output becomes the error text, empty when there was none.
protocol::StartupChangeAnswer outcome(const ScriptResult& result) {
    return {result.ok, result.ok ? std::string() : result.output.value_or(""), ""};
}

}  // namespace

// The name doubles as the id because removal addresses a login item by name.
// "Clock<TAB>/Applications/Clock.app" gives id and name "Clock" and the rest as path; a line
// ending right after the tab is kept with an empty path.
std::vector<protocol::StartupItem> parseLoginItems(std::string_view text) {
    std::vector<protocol::StartupItem> items;
    for (std::size_t start = 0; start < text.size();) {
        // Either character ends a line, so a "\r\n" pair yields an extra empty line, which is
        // skipped below.
        std::size_t end = text.find_first_of("\r\n", start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        std::size_t tab = line.find('\t');
        // Lines without a tab or without a name before it are dropped.
        if (line.empty() || tab == std::string_view::npos || tab == 0) continue;
        std::string name(line.substr(0, tab));
        items.push_back({name, name, std::string(line.substr(tab + 1)), "loginItem", true, true, false, true});
    }
    return items;
}

protocol::ListStartupItemsAnswer listStartupItems() { return platformSources().listStartupItems(); }

protocol::StartupChangeAnswer setStartupItem(const std::string& id, const std::string& kind, bool enabled) {
    return platformSources().setStartupItem(id, kind, enabled);
}

protocol::StartupChangeAnswer removeStartupItem(const std::string& id, const std::string& kind, OperationContext& context) {
    return platformSources().removeStartupItem(id, kind, context);
}

protocol::ListStartupItemsAnswer macos::listStartupItems() {
    // Each domain is printed once and searched for every item, which spares a launchctl run per
    // property list.
    const std::string userText = run(launchctl(), {"print", userDomain()});
    const std::string systemText = run(launchctl(), {"print", "system"});
    std::vector<protocol::StartupItem> items;
    for (const LaunchdFolder& folder : launchdFolders()) {
        std::optional<std::vector<std::string>> names = platform::namesIn(folder.path);
        // A folder that cannot be listed is passed over, and the others still count.
        if (!names) continue;
        const std::string_view kind = folder.kind;
        for (const std::string& file : *names) {
            if (!file.ends_with(".plist")) continue;
            const std::string id = folder.path + "/" + file;
            const PropertyList plist = PropertyList::readFile(id);
            // Without a label the file name stands in, less the six characters of ".plist":
            // "com.example.agent.plist" becomes "com.example.agent".
            const std::string name = plist.string("Label").value_or(file.substr(0, file.size() - 6));
            std::string path = plist.string("Program").value_or("");
            if (path.empty()) {
                // A launchd job may leave out Program, and then the first of its arguments names
                // the executable.
                std::optional<std::vector<std::string>> args = plist.strings("ProgramArguments");
                if (args && !args->empty()) path = args->front();
            }
            const bool disabled = plist.boolean("Disabled").value_or(false);
            const bool loaded = (kind == "daemon" ? systemText : userText).find(name) != std::string::npos;
            // A user agent counts as enabled only while loaded; the other kinds count unless their
            // file disables them. With no Disabled key and no loaded job, a daemon shows as
            // enabled and a user agent as disabled.
            const bool enabled = !disabled && (loaded || kind != "userAgent");
            items.push_back({id, name, std::move(path), std::string(kind), enabled, kind == "userAgent", false,
                             plist.boolean("RunAtLoad").value_or(false)});
        }
    }
    ScriptResult login = runAppleScriptResult(kLoginItemsScript);
    // If the script fails, the launchd items already gathered are still returned.
    if (login.ok && login.output) {
        std::vector<protocol::StartupItem> loginItems = parseLoginItems(*login.output);
        std::move(loginItems.begin(), loginItems.end(), std::back_inserter(items));
    }
    return {std::move(items)};
}

// Works in two steps: the Disabled key in the property list is set for later sessions, then
// launchctl loads or unloads the job in the present one. An unreadable property list is left as it
// is, and launchctl still runs.
protocol::StartupChangeAnswer macos::setStartupItem(const std::string& id, const std::string& kind, bool enabled) {
    if (kind == "loginItem") return {false, "Login items can only be removed", ""};
    const std::string domain = kind == "daemon" ? "system" : userDomain();
    const std::string verb = enabled ? "bootstrap" : "bootout";
    const bool user = kind == "userAgent";

    PropertyList plist = PropertyList::readFile(id);
    if (plist.read()) {
        // The key holds the opposite of the request. It is written before launchctl runs because
        // bootstrap loads the job from this file.
        plist.setBoolean("Disabled", !enabled);
        if (user) {
            writeAtomically(id, plist.toXml());
        } else {
            // The other two folders belong to the system, so the new contents go to a temporary
            // file first and the privileged shell copies them into place.
            std::string tmp = platform::temporaryDirectory();
            if (!tmp.ends_with('/')) tmp += '/';
            const std::string copy = tmp + freshUuid() + ".plist";
            if (writeWhole(copy, plist.toXml(), O_CREAT | O_EXCL)) {
                platform::runPrivileged("/bin/cp -- " + platform::shellQuote(copy) + " " + platform::shellQuote(id) +
                                        " && /usr/sbin/chown root:wheel -- " + platform::shellQuote(id));
                ::unlink(copy.c_str());
            }
        }
    }
    // For a user agent, launchctl's text is handed back as output; the other kinds answer with the
    // result of the privileged shell.
    if (user) return {true, "", run(launchctl(), {verb, domain, id}), protocol::StartupChangeAnswer::kOutput};
    return outcome(platform::runPrivileged(platform::shellWord(launchctl()) + " " + verb + " " +
                                           platform::shellWord(domain) + " " + platform::shellQuote(id)));
}

protocol::StartupChangeAnswer macos::removeStartupItem(const std::string& id, const std::string& kind,
                                                       OperationContext& context) {
    if (kind == "loginItem") {
        // The id is the login item's name here, escaped because it stands inside an AppleScript
        // string.
        return outcome(runAppleScriptResult("tell application \"System Events\" to delete login item \"" +
                                            platform::appleScriptEscape(id) + "\""));
    }
    // Unloading comes before deletion because bootout finds the job through the file at this path.
    macos::setStartupItem(id, kind, false);
    const protocol::DeleteAnswer deleted = deletion::deleteItems({id}, kind == "userAgent", true, context);
    return {deleted.failed.empty(), "", ""};
}

}  // namespace velarin::system
