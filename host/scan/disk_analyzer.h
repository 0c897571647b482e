#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/core/operation_context.h"
#include "host/core/scanned_file.h"
#include "host/scan/exclusions.h"
#include "host/scan/walker.h"
#include "protocol/records.h"
#include "wire/standard_codec.h"
#include "wire/value.h"

namespace velarin::scan {

// The deepest tree an answer can carry: every level costs the channel two levels of nesting (the node's
// map and its list of children), and the scalars of the deepest node one more.
inline constexpr std::int64_t kMaxTreeDepth = (wire::StandardCodec::kMaxDepth - 1) / 2;

// What a disk-usage walk found: one node per folder down to the asked depth, each with at most its 40
// largest files (a name and a size, packed in one block per folder), and totals for everything beneath.
struct DiskUsageReport {
    // The files kept of one folder: `count` sizes, their identities, then their names, each followed by a NUL.
    class Files {
    public:
        Files() = default;
        Files(Files&&) noexcept = default;
        Files& operator=(Files&&) noexcept = default;
        ~Files();
        std::uint32_t count() const { return count_; }
        std::int64_t size(std::uint32_t i) const;
        FileIdentity identity(std::uint32_t i) const;
        // Calls f(name, size, identity) for each, in listing order.
        template <class F>
        void forEach(F&& f) const {
            const char* name = names();
            for (std::uint32_t i = 0; i < count_; ++i) {
                const std::string_view n(name);
                f(n, size(i), identity(i));
                name += n.size() + 1;
            }
        }
        // Replaces the files kept with `sizes`, their `identities` and their NUL-separated `names`, in one
        // exact block.
        void assign(const std::vector<std::int64_t>& sizes, const std::vector<FileIdentity>& identities,
                    std::string_view names);

    private:
        static constexpr std::size_t kEach = sizeof(std::int64_t) + sizeof(FileIdentity);
        const char* names() const { return block_.get() + count_ * kEach; }
        std::unique_ptr<char[]> block_;
        std::uint32_t count_ = 0;
    };

    struct Folder {
        std::string name;
        Folder* parent = nullptr;
        Folder* firstChild = nullptr;   // the subfolders, in no order
        Folder* nextSibling = nullptr;
        std::int64_t level = 0;         // 0 for the root
        FileIdentity identity;          // as the folder was opened for listing
        Files files;                    // the largest files directly here, in listing order
        std::int64_t trimmedBytes = 0;  // files directly here that were not kept
        std::int64_t trimmedFiles = 0;
        // Files below the deepest level, added by whichever walking thread meets them.
        std::atomic<std::int64_t> deepBytes{0};
        std::atomic<std::int64_t> deepFiles{0};
        std::int64_t ownBytes = 0;  // the folder's own blocks
        // Set for a folder that could not be read, and after the walk for every folder above one.
        bool incomplete = false;
        bool hasFolders = false;  // its listing named a folder
        bool hasLinked = false;   // it holds a file with several links, added after the walk
        // The largest sizes of its subfolders known to be final so far (at most 40, a min-heap).
        std::vector<std::int64_t> finalTop;
        // Everything beneath, once the walk is over.
        std::int64_t size = 0;
        std::int64_t fileCount = 0;
    };

    std::unique_ptr<Folder> root = std::make_unique<Folder>();
    std::vector<std::deque<Folder>> folders;  // every folder but the root; a deque never moves them
    std::string rootPath;                     // resolved
    bool cancelled = false;
    std::int64_t scanned = 0;  // regular files counted, each file once
    std::int64_t excluded = 0;  // entries the user's exclusions left out
    Unreadable unreadable;
};

// The channel's answer for a report: the root's node map (keys children, files, isDir, name, path, size,
// and "incomplete" where set) with "cancelled", "scanned", "excluded" and "unreadable", each level's 40 largest
// children first and the rest folded into one "…" node; written straight to its encoding.
wire::Value diskUsageAnswer(const DiskUsageReport& report);

// Walks `root` once and builds its usage tree (see analyzeDisk); the errno when `root` cannot be walked.
// What `exclude` leaves out is neither counted nor entered.
std::variant<DiskUsageReport, int> measureDiskUsage(const std::string& root, std::int64_t depth, OperationContext& context,
                                                    std::shared_ptr<const Exclusions> exclude = {});

// Walks `root` once and answers its usage tree, `depth` levels deep (at most kMaxTreeDepth), as the
// node map of the root with "cancelled", "scanned" and "unreadable"; rootErrorAnswer when `root` cannot
// be walked. Sizes are space on disk: allocated blocks of the files and of the folders themselves, a file
// with several links counted once. A folder that could not be read, or holds one that could not, carries
// "incomplete": true. Every level lists its 40 largest children, largest first, and folds the rest into
// one trailing "…" node; folders without files are left out. The root is resolved once (paths below it have no link in
// their parent chain); its name is the last component of `root` as given. Reports progress as "disk".
//
// The report is kept as it is and written straight to bytes (wire::Encoded) when the answer is encoded:
// a tree of tens of thousands of nodes is never built as values or records.
protocol::CompactDiskUsage analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context,
                                       std::shared_ptr<const Exclusions> exclude = {});

}  // namespace velarin::scan
