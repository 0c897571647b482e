/*
 * Decides by plain text comparison whether a folder entry belongs to an application, and whether
 * another installed application claims it too. namesIdentifier and namesApplication locate the
 * identifier or name in the entry and hand what follows it to ownTail, which accepts nothing more,
 * a chain of file-kind suffixes or a copy number. claimedByAnother runs the same two tests with
 * the other applications' identities. Nothing here changes case, so callers must pass lower-cased
 * text.
 */
#include "host/system/leftover_names.h"

#include <algorithm>
#include <array>

namespace velarin::system {
namespace {

// What files of an application are called after its name or identifier: settings, state, databases and
// their journals, logs, locks, sockets, backups.
constexpr std::array<std::string_view, 44> kFileSuffixes = {
    "plist", "savedstate", "binarycookies", "desktop", "conf",  "cfg",     "config", "ini",   "json",
    "xml",   "yaml",       "yml",           "toml",    "db",    "db-wal",  "db-shm", "sqlite", "sqlite3",
    "sqlite-wal", "sqlite-shm", "log",      "txt",     "lock",  "lockfile", "pid",   "sock",  "socket",
    "bak",   "backup",     "old",           "orig",    "tmp",   "temp",    "cache",  "data",  "dat",
    "state", "settings",   "prefs",         "list",    "gz",    "service", "timer",  "app",
};

// Letters and digits of any script (bytes of multi-byte UTF-8 characters count as letters), "_" and
// "-": an identifier goes on through them.
bool identifierByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-' || b >= 0x80;
}

// A digit is required so that words made of the letters a to f are not taken for serials:
// "1f3a-77c0" passes, "cafe" does not.
bool serial(std::string_view piece) {
    bool digit = false;
    for (char c : piece) {
        if (c >= '0' && c <= '9') digit = true;
        else if (!((c >= 'a' && c <= 'f') || c == '-')) return false;
    }
    return digit;
}

bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// " 2" or " (2)": how file managers number a second copy.
bool copyNumber(std::string_view rest) {
    if (!rest.starts_with(' ')) return false;
    rest.remove_prefix(1);
    // Brackets come off only as a pair with something inside, so " (2)" and " 2" both reach digits
    // as "2", while " ()" and " (2" are refused.
    if (rest.size() >= 3 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    return digits(rest);
}

// What may follow an application's identifier or name and leave the entry its own.
bool ownTail(std::string_view tail) {
    return tail.empty() || (tail.front() == '.' && isFileSuffixChain(tail.substr(1))) || copyNumber(tail);
}

}  // namespace

bool isFileSuffixChain(std::string_view rest) {
    if (rest.empty()) return false;
    // `start` may equal the size, so a trailing dot yields an empty last piece and the chain is
    // refused: "plist." fails, "plist.2" passes.
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t dot = rest.find('.', start);
        const std::string_view piece = rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty()) return false;
        if (std::find(kFileSuffixes.begin(), kFileSuffixes.end(), piece) == kFileSuffixes.end() && !serial(piece)) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

bool namesIdentifier(std::string_view entry, std::string_view id) {
    if (id.empty()) return false;
    // A rejected occurrence does not end the search, since a later one may fit. With id
    // "com.example.app", the entry "group.com.example.app.plist" matches at 6: the dot before it
    // is no identifier byte and "plist" is a known suffix. "com.example.app-beta" fails on its
    // tail.
    for (std::size_t at = entry.find(id); at != std::string_view::npos; at = entry.find(id, at + 1)) {
        if (at > 0 && identifierByte(entry[at - 1])) continue;
        if (ownTail(entry.substr(at + id.size()))) return true;
    }
    return false;
}

bool namesApplication(std::string_view entry, std::string_view name) {
    return !name.empty() && entry.starts_with(name) && ownTail(entry.substr(name.size()));
}

std::vector<std::string> identifierParts(std::string_view id) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= id.size();) {
        const std::size_t dot = id.find('.', start);
        std::string_view piece = id.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) parts.emplace_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool claimedByAnother(std::string_view entry, std::string_view askedId, const std::vector<InstalledIdentity>& installed,
                      bool (*nameUsable)(const std::string&)) {
    for (const InstalledIdentity& other : installed) {
        // An application is skipped whole when one of its ids is the asked one, so its other ids
        // and names do not count as a rival's claim.
        if (std::find(other.ids.begin(), other.ids.end(), askedId) != other.ids.end()) continue;  // the one asked about
        for (const std::string& id : other.ids) {
            // An identifier of a single part is as ambiguous as a display name, so it must pass
            // nameUsable and match from the start of the entry.
            const bool dotted = identifierParts(id).size() >= 2;
            if (dotted ? namesIdentifier(entry, id) : nameUsable(id) && namesApplication(entry, id)) return true;
        }
        for (const std::string& name : other.names)
            if (nameUsable(name) && namesApplication(entry, name)) return true;
    }
    return false;
}

}  // namespace velarin::system
