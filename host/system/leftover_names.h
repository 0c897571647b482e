#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velarin::system {

// Whether a name found in a settings, data or cache folder is an application's. All text lower-cased.
//
// An identifier names an entry only as a whole identifier. It may stand after the start or after a
// character that is no part of an identifier (a dot counts: "team.com.example.app",
// "group.com.example.app"), and after it may come only:
//   - nothing;
//   - a dot and a chain of file-kind suffixes: known extensions (".plist", ".savedstate", ".desktop",
//     ".conf", ".db-wal", …) or serials of digits and hex letters with at least one digit (".2",
//     ".1f3a-77c0");
//   - a space and a copy number ("com.example.app 2", "… (3)").
// Anything else makes it another identifier: another part (".devel", ".helper"), or the same part
// carried on ("_helper", "-beta", "2").
bool namesIdentifier(std::string_view entry, std::string_view id);

// A name is the application's when the entry is exactly that name, the name with file-kind suffixes as
// above ("notes.conf", "editor.savedstate"), or the name and a copy number ("notes 2"). A name followed by
// further words is another application ("code - oss", "notes app").
bool namesApplication(std::string_view entry, std::string_view name);

// `rest` (what follows a dot) is a chain of file-kind suffixes.
bool isFileSuffixChain(std::string_view rest);

// The dot-separated parts of `id`, empty parts left out.
std::vector<std::string> identifierParts(std::string_view id);

// An installed application as others see it: its identifiers (a desktop file id, a flatpak id, a snap or
// bundle identifier) and the names it shows, all lower-cased.
struct InstalledIdentity {
    std::vector<std::string> ids;
    std::vector<std::string> names;
};

// True when an installed application other than the one whose identifier is `askedId` (lower-cased)
// would claim `entry` by its own identifier (of two parts or more) or by a name that `nameUsable` accepts
// (the same test the application asked about passes).
bool claimedByAnother(std::string_view entry, std::string_view askedId, const std::vector<InstalledIdentity>& installed,
                      bool (*nameUsable)(const std::string&));

}  // namespace velarin::system
