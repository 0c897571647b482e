#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velarin::cli {

// Exit statuses of the commands for people, beside those of `velarin call` (2 usage, 3, 4).
inline constexpr int kOk = 0;
inline constexpr int kSomeFailed = 1;    // a deletion left items behind, or was refused
inline constexpr int kIncomplete = 1;    // a scan's root could not be walked, or folders in it not read
inline constexpr int kUsage = 2;
inline constexpr int kInterrupted = 130;  // Ctrl+C: what was found so far is printed

// What every command for people takes.
struct Common {
    bool json = false;  // print the host's answer, unchanged, instead of the listing
    bool si = false;    // sizes in powers of 1000
    // What the scans leave out: the exclusions saved in the app's settings, then those of --exclude.
    std::vector<std::string> exclude;
};

// The exclusions saved in the app's settings (the list the Settings screen edits), as stored.
std::vector<std::string> storedExclusions();

struct JunkOptions {
    Common common;
    bool clean = false;
    std::vector<std::string> categories;  // to clean; empty: the default ones
    bool yes = false;
    bool trash = false;
    bool admin = false;
};

struct LargeOptions {
    Common common;
    std::vector<std::string> paths;  // searched in one scan, each file once; none: the home folder
    std::optional<std::int64_t> minSize;
    std::optional<std::string> type;
    std::optional<std::int64_t> limit;
    bool hidden = false;
};

struct DupesOptions {
    Common common;
    std::vector<std::string> paths;  // compared in one scan; none: the home folder
    std::optional<std::int64_t> minSize;
    std::optional<std::string> keep;  // "keep-newest" or "keep-oldest": delete the other copies
    std::optional<std::string> keepIn;  // a resolved folder: delete the copies outside it (see copiesOutside)
    // "hard" or "reflink": replace the copies by links to the one kept (the one in keepIn, else the oldest)
    // instead of deleting them.
    std::optional<std::string> link;
    bool yes = false;
    bool trash = false;
    bool noCache = false;  // read every file again instead of using the digests of earlier searches
};

struct UsageOptions {
    Common common;
    std::vector<std::string> paths;  // measured one after the other, as du does; none: the home folder
    std::int64_t depth = 1;
    bool cached = false;                // print the saved analysis instead of walking
    std::optional<std::int64_t> since;  // print what changed since then (see sinceSeconds; 0: the last one)
};

// The categories `junk --clean` empties when none are named, and every category the scan knows.
const std::vector<std::string>& defaultJunkCategories();
const std::vector<std::string>& junkCategories();

// A startup item's kind ("userAgent", "daemon"...) in the words of the platform the host runs as: a
// systemd unit or an autostart entry on Linux, a launchd job or a login item on macOS.
std::string startupKindWords(const std::string& kind);

// `path` with every link and "." or ".." resolved, when it names a folder; nothing otherwise.
std::optional<std::string> resolvedFolder(const std::string& path);

int runJunk(const JunkOptions& options);
int runLarge(const LargeOptions& options);
int runDupes(const DupesOptions& options);
int runUsage(const UsageOptions& options);
int runApps(const Common& common);
int runStartup(const Common& common);
int runInfo(const Common& common);

}  // namespace velarin::cli
