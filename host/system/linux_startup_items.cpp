/*
 * Lists, switches and removes what starts with a Linux session or system: systemd units, asked
 * about and changed through systemctl, and desktop entries in the system's and the user's
 * autostart folders. A listed item carries an id, a unit name or the full path of an entry, and a
 * kind; the caller hands both back, and the kind picks the handler. A user's file shadows the
 * system entry of the same file name, so a system-wide entry is switched by writing or removing
 * that copy. Nothing is cached: the state lives on disk and in systemd, and a switch that changes
 * something succeeds if the state read back afterwards is the one asked for.
 */
#include "host/system/linux_startup_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <variant>

#include "host/core/runners.h"
#include "host/core/unique_fd.h"
#include "host/delete/deleter.h"
#include "host/platform/desktop_entry.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/own_folder.h"
#include "host/platform/privileged_shell.h"
#include "host/platform/safe_read.h"

namespace velarin::system {
namespace {

using platform::KeyFile;
using platform::kDesktopEntry;

// 1 MiB (1048576 bytes), the limit given to the reads of the user's entries and of a system entry
// about to be switched or removed.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

std::string systemctl() { return platform::systemPath("/usr/bin/systemctl"); }
std::string userAutostart() { return platform::xdgFolder("XDG_CONFIG_HOME", "/.config") + "/autostart"; }
std::string globalAutostart() { return platform::systemPath("/etc/xdg/autostart"); }
// Removal deletes unit files from this folder alone; units found elsewhere are just turned off.
std::string userUnits() { return platform::xdgFolder("XDG_CONFIG_HOME", "/.config") + "/systemd/user"; }

// Where systemd looks for unit files, first wins.
std::vector<std::string> unitFolders(bool user) {
    std::vector<std::string> folders;
    if (user) folders.push_back(userUnits());
    for (const char* dir : user ? std::vector<const char*>{"/etc/systemd/user", "/usr/local/lib/systemd/user",
                                                          "/usr/lib/systemd/user", "/lib/systemd/user"}
                                : std::vector<const char*>{"/etc/systemd/system", "/run/systemd/system",
                                                          "/usr/local/lib/systemd/system", "/usr/lib/systemd/system",
                                                          "/lib/systemd/system"})
        folders.push_back(platform::systemPath(dir));
    return folders;
}

// `lstat` does not follow links, so a link whose target is gone still counts as there.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Returns the file that takes effect when several folders hold the same unit, or an empty string
// when none of them does.
std::string unitFile(const std::string& unit, bool user) {
    for (const std::string& folder : unitFolders(user))
        if (exists(folder + "/" + unit)) return folder + "/" + unit;
    return "";
}

// Enabled, or off although its vendor turns it on (someone turned it off, and may want it back); a
// template (name@.service) that is off is no more than a pattern for units.
std::vector<UnitFile> startupUnits(bool user, const std::vector<std::string>& types) {
    std::string typeList;
    for (const std::string& t : types) typeList += (typeList.empty() ? "" : ",") + t;
    std::vector<std::string> args = {"list-unit-files", "--no-legend", "--no-pager", "--type=" + typeList};
    // "--user" goes in front of the verb and asks the user's own service manager instead of the
    // system's.
    if (user) args.insert(args.begin(), "--user");
    std::vector<UnitFile> units = parseUnitFiles(run(systemctl(), args));
    // The test names what to drop. "a.service disabled enabled" stays, as turned off by someone;
    // "a.service disabled disabled" goes, and so do states such as static or masked. An enabled
    // template stays, since the "@." test applies just to units that are off.
    std::erase_if(units, [&types](const UnitFile& u) {
        const bool ofType = std::any_of(types.begin(), types.end(), [&u](const std::string& t) { return u.unit.ends_with("." + t); });
        const bool turnedOff = u.state == "disabled" && u.preset == "enabled" && u.unit.find("@.") == std::string::npos;
        return !ofType || !isUnitName(u.unit) || !(u.state == "enabled" || turnedOff);
    });
    return units;
}

// Compares the whole word, so "enabled-runtime", "static" or no output at all count as not
// enabled.
bool unitEnabled(const std::string& unit, bool user) {
    std::vector<std::string> args = {"is-enabled", "--", unit};
    if (user) args.insert(args.begin(), "--user");
    return trimmed(run(systemctl(), args)) == "enabled";
}

// Each key is tested against the one value that turns the entry off, so an entry in which neither
// key has a value is on.
bool autostartEnabled(const KeyFile& entry) {
    return entry.boolean(kDesktopEntry, "Hidden") != true &&
           entry.boolean(kDesktopEntry, "X-GNOME-Autostart-enabled") != false;
}

std::vector<std::string> desktopFiles(const std::string& folder) {
    std::vector<std::string> names = platform::namesIn(folder).value_or(std::vector<std::string>{});
    // ".desktop" is eight characters long, so a file named just that is dropped. `entryItem`
    // relies on this when it cuts eight characters off the name.
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".desktop") || n.size() <= 8; });
    std::sort(names.begin(), names.end());
    return names;
}

// The braces fill StartupItem by position, so the values must stay in the order of its fields.
protocol::StartupItem item(std::string id, std::string name, std::string path, const char* kind, bool enabled,
                          bool editable) {
    return {std::move(id), std::move(name), std::move(path), kind, enabled, editable, false, true};
}

// `file` must end in ".desktop": without a Name key, "editor.desktop" is shown as "editor".
// Without an Exec key the path is empty.
protocol::StartupItem entryItem(const std::string& id, const std::string& file, const KeyFile& entry, const char* kind,
                    bool enabled, bool editable) {
    const std::string name = entry.localized(kDesktopEntry, "Name", platform::messageLocales()).value_or(file.substr(0, file.size() - 8));
    return item(id, name, execProgram(entry.string(kDesktopEntry, "Exec").value_or("")), kind, enabled, editable);
}

// The error is dropped on success, so callers can pass the failure text without testing first.
protocol::StartupChangeAnswer outcome(bool ok, const std::string& error) { return {ok, ok ? "" : error, ""}; }

// A file name directly inside `folder` (no other folder, nothing that walks out of it).
std::optional<std::string> childOf(const std::string& path, const std::string& folder) {
    // With the folder "/etc/xdg/autostart", the path "/etc/xdg/autostart/a.desktop" gives
    // "a.desktop", while "/etc/xdg/autostart/../a.desktop" is refused for the slash left in the
    // rest.
    if (!path.starts_with(folder + "/")) return std::nullopt;
    std::string name = path.substr(folder.size() + 1);
    if (name.empty() || name.find('/') != std::string::npos || !name.ends_with(".desktop") || name.size() <= 8)
        return std::nullopt;
    return name;
}

// The user's autostart folder, opened for a change: where it is, or where a dotfiles layout keeps it in
// the home folder; never through any other link.
std::variant<platform::OwnFolder, std::string> openUserAutostart(bool create) {
    // Gives the opened folder, or the error text to show. With `create` false, a missing folder is
    // not to be made: switching or removing an existing entry has no use for a new one.
    return platform::OwnFolder::open(platform::xdgFolder("XDG_CONFIG_HOME", "/.config"), "autostart", create,
                                     platform::homeDirectory());
}

// An entry of the user's autostart folder as the session reads it: a link to a desktop file counts as
// that file (read only, with the checks on what it points at).
std::optional<std::string> readUserEntry(const std::string& file) {
    // The name is checked before the folder is opened, because the file is then read by that name
    // relative to the folder's descriptor.
    if (!platform::isPlainEntryName(file)) return std::nullopt;
    UniqueFd folder(::open(userAutostart().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return platform::readSmallFileAt(folder.get(), file, kMaxEntryBytes, true);
}

// Gives nothing for a file that is missing, cannot be parsed or has no desktop entry group.
// Callers with a system entry at hand then go by that one.
std::optional<KeyFile> userEntry(const std::string& file) {
    std::optional<std::string> text = readUserEntry(file);
    std::optional<KeyFile> entry = text ? KeyFile::parse(*text) : std::nullopt;
    if (!entry || !entry->hasGroup(kDesktopEntry)) return std::nullopt;
    return entry;
}

// The mark of a copy of a system-wide entry that was made here to switch it for this user alone: such a
// copy is the system entry as it was then, so switching back on lets the current system entry apply.
constexpr std::string_view kCopyMark = "X-Velarin-Switch-Copy=true";

// Parses the text instead of searching it for the mark, so the same words in a comment or another
// group do not count.
bool madeHere(const std::string& text) {
    std::optional<KeyFile> entry = KeyFile::parse(text);
    return entry && entry->boolean(kDesktopEntry, "X-Velarin-Switch-Copy") == true;
}

// The system entry with Hidden set, marked as made here.
std::string switchCopy(const std::string& global, bool hidden) {
    std::string text = platform::withHidden(global, hidden).value_or("");
    const std::string line = hidden ? "Hidden=true\n" : "Hidden=false\n";
    // The mark goes right after the Hidden line, which puts it in the same group, where `madeHere`
    // looks for it.
    if (std::size_t at = text.find(line); at != std::string::npos) text.insert(at + line.size(), std::string(kCopyMark) + "\n");
    return text;
}

// Succeeds when no failure is reported and the path is really gone. `error` may be null and is
// left alone on success.
bool deleted(const std::string& path, bool allowAdmin, OperationContext& context, std::string* error) {
    protocol::DeleteAnswer r = deletion::deleteItems({path}, false, allowAdmin, context);
    const bool ok = r.failed.empty() && !exists(path);
    if (!ok && error != nullptr) *error = std::move(r.error);
    return ok;
}

// Turns a system-wide autostart entry on or off for this user alone: the user's copy of an entry
// shadows the system's, and a copy saying Hidden=true keeps it from starting.
protocol::StartupChangeAnswer setGlobalAgent(const std::string& id, bool enabled) {
    // Each step runs only if the one before gave a value, so a file is read only when `id` names a
    // desktop file directly inside the system's autostart folder.
    std::optional<std::string> name = childOf(id, globalAutostart());
    std::optional<std::string> global = name ? platform::readSmallFile(id, kMaxEntryBytes) : std::nullopt;
    std::optional<KeyFile> globalEntry = global ? KeyFile::parse(*global) : std::nullopt;
    if (!globalEntry || !globalEntry->hasGroup(kDesktopEntry)) return outcome(false, "“" + id + "” is not a system-wide autostart entry.");
    std::optional<std::string> mine = readUserEntry(*name);
    const bool mineParses = mine && KeyFile::parse(*mine) && KeyFile::parse(*mine)->hasGroup(kDesktopEntry);
    // A copy made here to switch it off (marked, or in the very words of the system entry) is no edit of
    // the user's: it goes, or is made again from the current system entry.
    const bool switchOnly = mine && (madeHere(*mine) || *mine == platform::withHidden(*global, true));
    // What applies when the user has no copy. It decides whether deleting the copy is enough to
    // turn the entry on.
    const bool onBySystem = autostartEnabled(*globalEntry);

    // Already on with no copy to undo. Returning here also avoids creating an autostart folder for
    // nothing.
    if (enabled && !mine && onBySystem) return outcome(true, "");
    auto opened = openUserAutostart(true);
    if (auto* error = std::get_if<std::string>(&opened)) return outcome(false, *error);
    const platform::OwnFolder& folder = std::get<platform::OwnFolder>(opened);
    std::string error;
    bool done = false;
    if (!enabled) {
        // A copy the user edited keeps its other lines and gains Hidden=true. A switch copy, an
        // unreadable one or none at all is replaced by a marked copy of the current system entry.
        done = folder.write(*name, mineParses && !switchOnly ? platform::withHidden(*mine, true).value_or("") : switchCopy(*global, true), error);
    } else if (!mine) {
        done = folder.write(*name, switchCopy(*global, false), error);  // off by the system: on for this user
    } else if (switchOnly) {
        // When the copy cannot go, it says Hidden=false, made anew from the system entry.
        done = (onBySystem && folder.remove(*name, error)) || folder.write(*name, switchCopy(*global, false), error);
    } else {
        // The user's own edited copy is changed in place and stays, even when the system entry is
        // on. One that does not parse is left untouched and the switch fails.
        done = mineParses && folder.write(*name, platform::withHidden(*mine, false).value_or(""), error);
    }
    // `error` can still be empty here, as when the user's copy did not parse and no write was
    // tried.
    if (!done) return outcome(false, error.empty() ? "“" + folder.path() + "/" + *name + "” could not be written." : error);
    // Read back from disk because Hidden is one of two keys that count in `autostartEnabled`.
    // Without a usable copy the system entry decides, as it does in the listing.
    std::optional<KeyFile> now = userEntry(*name);
    const bool ok = autostartEnabled(now ? *now : *globalEntry) == enabled;
    return outcome(ok, "“" + *name + "” could not be turned " + (enabled ? "on." : "off."));
}

// An entry the user made: switched in their own file, by its Hidden key.
protocol::StartupChangeAnswer setLoginItem(const std::string& id, bool enabled) {
    std::optional<std::string> name = childOf(id, userAutostart());
    if (!name) return outcome(false, "“" + id + "” is not one of your autostart entries.");
    std::optional<std::string> mine = readUserEntry(*name);
    // Hidden is the opposite of enabled, hence the negation: turning on writes Hidden=false.
    std::optional<std::string> changed = mine && KeyFile::parse(*mine) ? platform::withHidden(*mine, !enabled) : std::nullopt;
    if (!changed) return outcome(false, "“" + id + "” is not a desktop entry that can be switched.");
    auto opened = openUserAutostart(false);
    if (auto* error = std::get_if<std::string>(&opened)) return outcome(false, *error);
    std::string error;
    // An entry that is a link becomes the user's own file; what it pointed at stays as it was.
    if (!std::get<platform::OwnFolder>(opened).write(*name, *changed, error)) return outcome(false, error);
    // There is no system entry to fall back on here, so a file that cannot be read back is a
    // failure, unlike in `setGlobalAgent`.
    std::optional<KeyFile> now = userEntry(*name);
    const bool ok = now && autostartEnabled(*now) == enabled;
    return outcome(ok, "“" + *name + "” could not be turned " + (enabled ? "on." : "off."));
}

protocol::StartupChangeAnswer setUnit(const std::string& unit, bool user, bool enabled) {
    // Checked before anything else, because the name goes into a command and, on removal, into a
    // path.
    if (!isUnitName(unit)) return outcome(false, "“" + unit + "” is not a systemd unit.");
    const char* verb = enabled ? "enable" : "disable";
    std::string output, error;
    bool ran = false;
    if (user) {
        ProcessOutput p = runProcess(systemctl(), {"--user", verb, "--", unit}, RunLimits::query());
        ran = p.status == 0;
        output = trimmed(p.out);
        // A negative status takes the message from the runner itself; otherwise the message is
        // what systemctl wrote to its error output.
        error = p.status < 0 ? p.error : trimmed(p.err);
    } else {
        // The privileged command is one line of shell text, not a list of arguments, so the
        // program and the unit are both quoted.
        ScriptResult r = platform::runPrivileged(platform::shellQuote(systemctl()) + " " + verb + " -- " + platform::shellQuote(unit));
        ran = r.ok;
        error = r.output.value_or("");
    }
    // A successful exit is not enough. Disabling with "--user" takes away the user's own links, so
    // a unit enabled under /etc/systemd/user is still on afterwards, and the next line reports
    // that instead of success.
    const bool ok = ran && unitEnabled(unit, user) == enabled;
    if (ran && !ok) error = "“" + unit + "” is still " + (enabled ? "off" : "on") + (user && !enabled ? ": it is turned on for every user." : ".");
    protocol::StartupChangeAnswer result = outcome(ok, error);
    if (user) {
        result.output = output;
        // The bit in `keys` goes with the field and is set for user units even when the output is
        // empty.
        result.keys |= protocol::StartupChangeAnswer::kOutput;
    }
    return result;
}

}  // namespace

// Columns are unit, state and preset. A line with two words gets an empty preset, so
// `startupUnits` does not take such a unit for one that was turned off. Types and names are not
// checked here.
std::vector<UnitFile> parseUnitFiles(std::string_view text) {
    std::vector<UnitFile> units;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moved on before the line is looked at, so the `continue` for short lines below cannot
        // loop on the same line.
        start = end == std::string_view::npos ? text.size() : end + 1;
        std::vector<std::string> words;
        for (std::size_t at = line.find_first_not_of(" \t"); at != std::string_view::npos;) {
            std::size_t stop = line.find_first_of(" \t", at);
            words.emplace_back(line.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at));
            at = stop == std::string_view::npos ? stop : line.find_first_not_of(" \t", stop);
        }
        if (words.size() < 2) continue;
        units.push_back({words[0], words[1], words.size() > 2 ? words[2] : ""});
    }
    return units;
}

// With no slash allowed, a name stays inside the folder it is appended to, and with no leading "-"
// it does not look like an option. The backslash is needed for systemd's escapes such as "\x2d",
// and "@" for templates and their instances.
bool isUnitName(std::string_view name) {
    static constexpr std::string_view kTypes[] = {".service", ".socket", ".timer", ".path", ".target", ".mount",
                                                  ".automount", ".swap", ".slice", ".scope", ".device"};
    if (name.empty() || name.size() > 255 || name[0] == '-' || name[0] == '.') return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
                   c == '_' || c == '.' || c == '\\' || c == '@';
        }))
        return false;
    // Something must stand before the type: "a.timer" passes, while a name that is nothing but its
    // type does not.
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [name](std::string_view t) { return name.size() > t.size() && name.ends_with(t); });
}

// Gives the first word of an Exec line, without arguments: "/usr/bin/app --hidden" gives
// "/usr/bin/app", and "env A=1 app" gives "env". A line of blanks gives an empty string.
std::string execProgram(std::string_view exec) {
    std::size_t start = exec.find_first_not_of(" \t");
    if (start == std::string_view::npos) return "";
    std::string out;
    if (exec[start] == '"') {
        // Inside quotes blanks belong to the program: "\"/opt/My App/run\" -x" gives "/opt/My
        // App/run". A backslash is dropped and the character after it kept, so an escaped quote
        // does not end the word. If the closing quote is missing, the rest of the line is taken.
        for (std::size_t i = start + 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            out += exec[i];
        }
        return out;
    }
    std::size_t end = exec.find_first_of(" \t", start);
    return std::string(exec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

protocol::ListStartupItemsAnswer listLinuxStartupItems() {
    std::vector<protocol::StartupItem> items;
    for (const UnitFile& u : startupUnits(true, {"service", "socket", "timer", "path"}))
        items.push_back(item(u.unit, u.unit, unitFile(u.unit, true), "userAgent", u.state == "enabled", true));

    const std::string user = userAutostart();
    const std::vector<std::string> globalNames = desktopFiles(globalAutostart());
    for (const std::string& file : globalNames) {
        // The full path is the id, since `childOf` checks it against the folder when the item is
        // switched or removed.
        const std::string id = globalAutostart() + "/" + file;
        std::optional<KeyFile> global = KeyFile::readFile(id);
        if (!global || !global->hasGroup(kDesktopEntry)) continue;
        std::optional<KeyFile> mine = userEntry(file);
        // The user's copy decides just whether the entry is on; the name and program shown come
        // from the system entry.
        const KeyFile& effective = mine ? *mine : *global;
        items.push_back(entryItem(id, file, *global, "globalAgent", autostartEnabled(effective), false));
    }

    for (const UnitFile& u : startupUnits(false, {"service"}))
        items.push_back(item(u.unit, u.unit, unitFile(u.unit, false), "daemon", u.state == "enabled", false));

    const std::set<std::string> shadowing(globalNames.begin(), globalNames.end());
    for (const std::string& file : desktopFiles(user)) {
        // The user's copy of a system-wide entry is that entry's switch, listed with it.
        if (shadowing.contains(file)) continue;
        std::optional<KeyFile> entry = userEntry(file);
        if (!entry) continue;
        protocol::StartupItem login = entryItem(user + "/" + file, file, *entry, "loginItem", autostartEnabled(*entry), true);
        login.switchable = true;  // by Hidden in the user's own file
        login.keys |= protocol::StartupItem::kSwitchable;
        items.push_back(std::move(login));
    }
    return {std::move(items)};
}

// The kind also says how `id` is read: as the full path of a desktop file for "loginItem" and
// "globalAgent", as a unit name for the other two.
protocol::StartupChangeAnswer setLinuxStartupItem(const std::string& id, const std::string& kind, bool enabled) {
    if (kind == "loginItem") return setLoginItem(id, enabled);
    if (kind == "globalAgent") return setGlobalAgent(id, enabled);
    if (kind == "userAgent" || kind == "daemon") return setUnit(id, kind == "userAgent", enabled);
    return outcome(false, "“" + kind + "” is not a kind of startup item.");
}

protocol::StartupChangeAnswer removeLinuxStartupItem(const std::string& id, const std::string& kind, OperationContext& context) {
    std::string error;
    if (kind == "loginItem") {
        std::optional<std::string> name = childOf(id, userAutostart());
        if (!name) return outcome(false, "“" + id + "” is not one of your autostart entries.");
        auto opened = openUserAutostart(false);
        if (auto* refused = std::get_if<std::string>(&opened)) return outcome(false, *refused);
        const bool ok = std::get<platform::OwnFolder>(opened).remove(*name, error);
        return outcome(ok, error);
    }
    if (kind == "globalAgent") {
        std::optional<std::string> name = childOf(id, globalAutostart());
        if (!name) return outcome(false, "“" + id + "” is not a system-wide autostart entry.");
        // Read before the deletion, because the comparison with the user's copy below needs the
        // text of a file that is then gone.
        std::optional<std::string> global = platform::readSmallFile(id, kMaxEntryBytes);
        const bool ok = deleted(id, true, context, &error);
        // The copy that turned it off for this user has nothing left to turn off.
        std::optional<std::string> copy = readUserEntry(*name);
        // A copy with the user's own edits is kept and from then on is listed as an entry of their
        // own. The result of removing a switch copy is ignored, as the entry itself is already
        // deleted.
        if (ok && global && copy && (madeHere(*copy) || *copy == platform::withHidden(*global, true))) {
            auto opened = openUserAutostart(false);
            std::string ignored;
            if (auto* folder = std::get_if<platform::OwnFolder>(&opened)) folder->remove(*name, ignored);
        }
        return outcome(ok, error);
    }
    if (kind == "userAgent" || kind == "daemon") {
        const bool user = kind == "userAgent";
        // The unit is turned off while its file still exists, so that no enabling links are left
        // pointing at a deleted file. If it stays on, nothing is deleted.
        protocol::StartupChangeAnswer off = setUnit(id, user, false);
        if (!off.ok) return outcome(false, off.error);
        const std::string own = userUnits() + "/" + id;
        // A daemon, or a user unit whose file is not in the user's own folder, counts as removed
        // once it is off; its file stays.
        if (!user || !isUnitName(id) || !exists(own)) return outcome(true, "");
        const bool ok = deleted(own, false, context, &error);
        // Makes the user's systemd read its unit files again, so it forgets the deleted one. The
        // outcome does not change the answer.
        if (ok) run(systemctl(), {"--user", "daemon-reload"});
        return outcome(ok, error);
    }
    return outcome(false, "“" + kind + "” is not a kind of startup item.");
}

}  // namespace velarin::system
