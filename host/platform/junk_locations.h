#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::platform {

// Which entries below a root are items. On a live Linux system a folder such as /var/log or /tmp holds
// files that running programs still use next to what they left behind; these rules list only the
// latter.
enum class JunkRule : std::uint8_t {
    plain,           // the category's `listChildren` decides
    rotatedLogs,     // regular files anywhere below whose names mark them rotated or archived
    oldFiles,        // children that are regular files ending ".old"
    packageArchive,  // children that are regular files ending ".deb", unless the package manager is at work
    packagePartial,  // children, unless the package manager is at work
    systemCache,     // children known to be rebuilt on demand (manual page index, font cache, …), nothing else
    idleTemp,        // children owned by the user, untouched for a day and held open by no process
};

// A folder whose place an environment variable chose, and where it would be without it.
struct ChosenBase {
    std::string variable;  // "TMPDIR", "XDG_CACHE_HOME", …
    std::string path;      // as the variable (or its default) gives it
    std::string usual;     // the default place; empty when any place but the checks would do
};

struct JunkRoot {
    JunkRoot(std::string path, JunkRule rule = JunkRule::plain) : path(std::move(path)), rule(rule) {}  // NOLINT
    JunkRoot(std::string path, JunkRule rule, ChosenBase base) : path(std::move(path)), rule(rule), base(std::move(base)) {}
    std::string path;
    JunkRule rule;
    // Set when the root lies in a folder the environment chose: that folder is checked before the root
    // is used (never the home folder, one holding it, the file-system root or a protected folder).
    ChosenBase base;
};

// One category of reclaimable data: the places it covers, in order, and whether each child of a
// root folder is an item of its own (else each root is one item as a whole).
struct JunkCategory {
    std::string id;
    std::vector<JunkRoot> roots;
    bool listChildren = false;
};

// Where the junk scan looks on this platform.
struct JunkLocations {
    std::vector<JunkCategory> categories;  // in display order; "localization" has no roots
    std::vector<std::string> applicationFolders;  // searched for other-language resources
    std::set<std::string, std::less<>> sparedLanguages;
};

// The table of the current profile for the user whose home folder is `home`, whose temporary folder is
// `tmp` and whose cache folder is `cache` (used by the Linux table only). Fixed system paths lie inside
// the system root.
JunkLocations junkLocations(const std::string& home, const std::string& tmp, const std::string& cache);

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else home + "/.cache".
std::string userCacheDirectory(const std::string& home);

// The folders of the system's own caches that are rebuilt on demand, and so junk: "man", "fontconfig", ….
bool isRebuiltSystemCache(std::string_view name);

}  // namespace velarin::platform
