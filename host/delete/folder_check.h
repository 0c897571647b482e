#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/delete/target.h"
#include "protocol/scanned.h"

namespace velarin::deletion {

// The folder groups of one deletion or replacement, indexed once. A folder of a group is acted on only
// when every entry in it is still exactly as its scan read it (the same entries, each the same file with
// the same times: nothing added, removed, written, renamed or swapped for a link), and another folder of
// its group is still in place, likewise unchanged.
class FolderCheck {
public:
    struct Entry {
        std::size_t group = 0;
        std::size_t index = 0;  // of the folder in its group
    };

    FolderCheck(const std::vector<protocol::ScannedFolders>& groups, const std::vector<std::string>& requested);

    bool empty() const { return byPath_.empty(); }
    // The folder of a group `target` is, by the path asked for or its resolved path; none for another.
    std::optional<Entry> find(const std::string& asked, const Target& target) const;
    // Why the folder at `target` must stay: changed since its scan (with the first difference found), or
    // the last folder of its group still in place as scanned. Nothing when it may go.
    // `undone` says what was not done to it ("deleted", "replaced").
    std::optional<std::string> refusal(const Target& target, const Entry& entry, const std::function<bool()>& cancelled,
                                       std::string_view undone = "deleted");
    // The folder of its group that stays beside `entry`, checked unchanged now; none when there is none.
    std::optional<Lookup> keptBeside(const Target& target, const Entry& entry, const std::function<bool()>& cancelled);

private:
    // What differs between the folder `name` in `parentFd` and its scan; nothing when it is as scanned.
    std::optional<std::string> difference(int parentFd, const std::string& name, const Entry& entry,
                                          const std::function<bool()>& cancelled) const;

    const std::vector<protocol::ScannedFolders>& groups_;
    std::unordered_map<std::string, Entry> byPath_;
    std::unordered_set<std::string> requested_;
    std::vector<std::optional<std::size_t>> survivors_;  // per group, the folder last found in place
};

// What replacing folders alike by links replaces: the files of each folder asked for, each paired with the
// file at the same place in a folder kept of its group (the kept file first, both with their identities
// now), after the folder and the one kept were both found exactly as scanned.
struct FolderFiles {
    std::vector<std::string> paths;   // the paths asked for that are no folder of a group, then the files
    std::vector<CopyGroup> groups;    // the groups given, then a pair per file
    std::vector<std::string> refused; // folders that changed or stand alone, as asked for
    std::vector<std::string> reasons; // why, for the first few
};
FolderFiles filesOfFolders(const std::vector<std::string>& paths, const std::vector<protocol::ScannedFolders>& folders,
                           const std::vector<CopyGroup>& groups, const std::function<bool()>& cancelled);

}  // namespace velarin::deletion
