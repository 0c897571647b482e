#pragma once

#include <string_view>

// What the scans never enter, whatever the user's exclusions say: the host skips these, and the settings
// show them beside the user's own exclusions so that nothing is left out unseen. One table for both.
namespace velarin::protocol {

namespace skip {
inline constexpr unsigned large = 1u << 0;  // large files
inline constexpr unsigned dupes = 1u << 1;  // duplicates
inline constexpr unsigned disk = 1u << 2;   // the disk analyser
inline constexpr unsigned junk = 1u << 3;   // the junk scan's rotated-log search
}  // namespace skip

struct BuiltInSkip {
    enum class Kind : unsigned char {
        name,  // a folder of this name, anywhere
        path,  // this folder (under the system root the host is given)
        rule,  // a kind of folder, said in words: `pattern` names the text
    };
    Kind kind;
    std::string_view pattern;
    unsigned scans;     // skip::… bits
    bool macOnly = false;  // only on macOS
};

inline constexpr BuiltInSkip kBuiltInSkips[] = {
    {BuiltInSkip::Kind::name, ".git", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, "node_modules", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".Trash", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".cache", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".npm", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".gradle", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".pub-cache", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".cocoapods", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".cargo", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".rustup", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".vscode", skip::large | skip::dupes},
    {BuiltInSkip::Kind::name, ".android", skip::large | skip::dupes},
    // Every "Library" for duplicates; for large files only the one in the home folder.
    {BuiltInSkip::Kind::name, "Library", skip::dupes},
    {BuiltInSkip::Kind::path, "~/Library", skip::large},
    {BuiltInSkip::Kind::name, "lost+found", skip::junk},
    {BuiltInSkip::Kind::path, "/dev", skip::disk},
    {BuiltInSkip::Kind::path, "/System/Volumes", skip::disk, true},
    {BuiltInSkip::Kind::path, "/Volumes", skip::disk, true},
    {BuiltInSkip::Kind::path, "/private/var/vm", skip::disk, true},
    {BuiltInSkip::Kind::rule, "hidden", skip::large | skip::dupes},
    {BuiltInSkip::Kind::rule, "packages", skip::large | skip::dupes},
    {BuiltInSkip::Kind::rule, "pseudoFileSystems", skip::disk},
};

}  // namespace velarin::protocol
