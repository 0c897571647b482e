#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/core/operation_context.h"
#include "host/scan/file_digest.h"
#include "host/scan/scan_roots.h"
#include "host/scan/exclusions.h"
#include "host/scan/walker.h"
#include "protocol/records.h"
#include "wire/value.h"

namespace velarin::scan {

// What a duplicate scan found, kept compact: every folder's path once, every name once, and per copy
// only numbers; a million copies take about 50 bytes each. Groups come largest waste first (ties: larger
// size first, then by digest), each group's copies by path.
struct DuplicateReport {
    // One file of a group, as it was read: a deletion checks that it is still this file, unchanged.
    struct Copy {
        std::uint64_t name = 0;    // offset of the file's name, NUL-terminated, in `names`
        std::uint32_t folder = 0;  // index in `folders`
        std::uint32_t device = 0;  // index in `devices`
        std::int64_t inode = 0;
        std::int64_t changedNs = 0;   // status change, nanoseconds since the epoch
        std::int64_t modifiedNs = 0;  // content modification, nanoseconds since the epoch
    };
    struct Group {
        std::int64_t size = 0;  // of each copy
        Sha256 digest{};        // of the whole content
        std::uint64_t first = 0;  // the group's copies are copies[first, first + count)
        std::uint32_t count = 0;  // two or more
        std::uint32_t shared = 0;  // copies that already share all their data with an earlier one (`sharing`)
        // What replacing all copies but one would give back: nothing for a copy that shares its data.
        std::int64_t wasted() const { return size * (static_cast<std::int64_t>(count) - 1 - shared); }
    };
    // A copy that already shares all its data with an earlier copy of its group (reflinks): the copy's
    // index in `copies`, the other's position in the group. By copy; few, only where a file system shares.
    struct Sharing {
        std::uint64_t copy = 0;
        std::uint32_t with = 0;
    };

    // Folders that hold the same tree (the same names and contents, recursively): their files are in no group.
    struct FolderGroup {
        std::int64_t size = 0;   // bytes of the files of one folder
        std::int64_t files = 0;  // files in one folder
        Sha256 digest{};         // of the tree
        std::uint32_t first = 0;  // the group's folders are alikeFolders[first, first + count), by path
        std::uint32_t count = 0;
        // The latest status change of anything in its folders when they were read: what changed later is
        // a change since the scan.
        std::int64_t changedBeforeNs = 0;
        std::int64_t wasted() const { return size * (static_cast<std::int64_t>(count) - 1); }
    };
    struct AlikeFolder {
        std::uint32_t folder = 0;  // index in `folders`
        Sha256 state{};            // of its entries' identities when its tree was read (see FolderTree)
        std::int64_t newestNs = 0;  // the latest modification of anything in it
    };

    std::vector<FolderGroup> folderGroups;  // largest waste first
    std::vector<AlikeFolder> alikeFolders;
    std::vector<Group> groups;
    std::vector<Copy> copies;
    std::vector<Sharing> sharing;
    std::string names;                    // the copies' names, each followed by a NUL
    std::string folderPaths;              // every folder's path followed by "/", back to back
    std::vector<std::uint64_t> folderEnds;  // where each folder's path in `folderPaths` ends
    std::vector<std::int64_t> devices;
    std::int64_t scanned = 0;  // regular files met by the walk, of any size
    std::int64_t wasted = 0;   // the sum over the groups, data already shared not counted
    std::int64_t excluded = 0;  // entries the user's exclusions left out
    Unreadable unreadable;
    bool cancelled = false;

    // The folder's path with a trailing "/" (the root "/" is just that).
    std::string_view folderOf(const Copy& c) const;
    std::string_view nameOf(const Copy& c) const { return names.data() + c.name; }
    std::string pathOf(const Copy& c) const;
    // The folder's path, without a trailing "/" (but for the root).
    std::string pathOf(const AlikeFolder& f) const;
    // The modification time in whole seconds, as the answer's "modified" has it.
    static std::int64_t seconds(std::int64_t ns);
};

// The channel's answer for a report: {"groups": [{"files": [{"changedNs", "device", "inode", "modified",
// "modifiedNs", "name", "path", "size"}…], "hash", "shares" (only when a copy shares its data: [{"copy",
// "with"}…], the positions of each such copy and of the earlier copy it shares it with), "size", "wasted"}…], "scanned", "wasted",
// "excluded", "unreadable", "cancelled"}, written straight to its encoding (wire::Encoded) rather than built as a
// million values.
wire::Value duplicatesAnswer(const DuplicateReport& report);

// Walks `root` like the large-file scan (but never entering any "Library") and finds the groups of
// files of at least `minSize` bytes with identical content: same size, then the same digest of the first
// 64 KiB, then the same digest of everything (a file of 64 KiB or less is read once). Paths that lead to
// one file (hard links, a bind mount inside the root) are that file once, under the first of them in
// path order, so a group never holds one file twice; a file replaced by another after the walk drops
// out. Copies that already share all their data (reflinks, on a file system that tells) are said to, and
// not counted as wasted. The root is resolved once and the paths reported lie under it. Reports progress as "dupes". When
// `root` cannot be walked: its errno. What `exclude` leaves out is neither looked at nor entered.
std::variant<DuplicateReport, int> findDuplicates(const std::string& root, std::int64_t minSize, const std::string& home,
                                                  OperationContext& context,
                                                  std::shared_ptr<const Exclusions> exclude = {});
// The same over several folders as one (see RootSet): copies across them are found, each file once. A
// folder that cannot be walked is answered, as given, before any is walked.
std::variant<DuplicateReport, RootProblem> findDuplicates(const std::vector<std::string>& roots, std::int64_t minSize,
                                                          const std::string& home, OperationContext& context,
                                                          std::shared_ptr<const Exclusions> exclude = {});

// findDuplicates answered for the channel: the report, written by duplicatesAnswer when the channel encodes
// it (and never copied), or the root error.
protocol::CompactDuplicates scanDuplicates(const std::string& root, std::int64_t minSize, const std::string& home,
                                           OperationContext& context, std::shared_ptr<const Exclusions> exclude = {});
protocol::CompactDuplicates scanDuplicates(const std::vector<std::string>& roots, std::int64_t minSize,
                                           const std::string& home, OperationContext& context,
                                           std::shared_ptr<const Exclusions> exclude = {});

}  // namespace velarin::scan
