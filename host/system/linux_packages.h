#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::system {

// What the Debian package database says of one package.
struct DebPackage {
    std::string version;
    std::int64_t bytes = 0;   // Installed-Size, which dpkg counts in KiB
    std::string priority;
    std::string status;       // installed, config-files, not-installed, …
    bool essential = false;   // "Essential: yes": the system cannot work without it
    bool isProtected = false; // "Protected: yes": the system needs it to boot or be managed
    bool operator==(const DebPackage&) const = default;
};

// Why the system needs the package, in words that follow its name ("is marked Essential", "has priority
// “required”"); nothing when it is the user's to remove.
std::optional<std::string> systemNeed(const DebPackage& package);

// True for a Debian package name (lower-case letters, digits, "+", "-" and ".", starting with a letter or
// digit, at least two long), optionally with ":architecture". Nothing else reaches a command.
bool isDebianPackageName(std::string_view name);
// A snap name: lower-case letters, digits and "-", 2 to 40 long, not starting or ending with "-".
bool isSnapName(std::string_view name);
// A flatpak application id: at least three dot-separated parts of letters, digits, "_" and "-".
bool isFlatpakId(std::string_view id);

// The packages of the package database query below, by name (architecture qualifier dropped).
std::map<std::string, DebPackage> parseDpkgStatus(std::string_view text);
// The arguments of that query: one line per package,
// "name<TAB>version<TAB>KiB<TAB>priority<TAB>status<TAB>essential<TAB>protected" (the last two "yes" or "no").
std::vector<std::string> dpkgStatusQuery(const std::vector<std::string>& packages);

// Which package owns each path, from "dpkg-query --search" output ("pkg[:arch][, pkg2]: /path" lines;
// diversion lines skipped). The first package named wins.
std::map<std::string, std::string> parseDpkgSearch(std::string_view text);
// The same, with every package that owns each path.
std::map<std::string, std::vector<std::string>> parseDpkgSearchAll(std::string_view text);

struct FlatpakApp {
    std::string version;
    std::string installation;  // "system" or "user"
    bool operator==(const FlatpakApp&) const = default;
};
// "flatpak list --app --columns=application,version,installation" output, keyed by "installation/id".
std::map<std::string, FlatpakApp> parseFlatpakList(std::string_view text);

struct SnapApp {
    std::string version;
    std::string revision;
    bool operator==(const SnapApp&) const = default;
};
// "snap list" output (a header line, then name, version, revision and more columns), keyed by name.
std::map<std::string, SnapApp> parseSnapList(std::string_view text);

}  // namespace velarin::system
