#pragma once

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "host/core/operation_context.h"
#include "host/scan/duplicates.h"
#include "host/scan/duplicates_extents.h"
#include "host/scan/file_digest.h"
#include "host/scan/folder_tree.h"
#include "host/scan/scan_roots.h"

namespace velarin::scan {

// One duplicate scan, stage by stage: collect the files, bucket them by size (second names of one file
// dropped), read their first blocks, read whole the files whose first blocks match, finish each bucket
// into groups, and report. Each stage works on flat arrays indexed by candidate; what a stage no longer
// needs is freed before the next.
class DuplicateFinder {
public:
    DuplicateFinder(const RootSet& roots, std::int64_t minSize, const std::string& home, OperationContext& context,
                    std::shared_ptr<const Exclusions> exclude);
    DuplicateFinder(const DuplicateFinder&) = delete;
    DuplicateFinder& operator=(const DuplicateFinder&) = delete;

    // Runs every stage; the report, or the root that could not be walked.
    std::variant<DuplicateReport, RootProblem> run();

    // Each folder's path once (with its trailing "/"), each device once.
    struct Catalog {
        std::mutex lock;  // guards folders and devices while walking
        std::string folderPaths;
        std::vector<std::uint64_t> folderEnds;
        std::vector<std::int64_t> devices;

        std::uint32_t addFolder(std::string_view path);
        std::uint32_t deviceIndex(dev_t device);
        std::string_view folder(std::uint32_t i) const;
    };

    // A file of at least minSize bytes, 32 bytes however long its path.
    struct Candidate {
        std::int64_t size;
        std::int64_t inode;
        std::uint64_t name;  // in the names of the thread that found it, after the walk in the joined names
        std::uint32_t folder;
        std::uint32_t device;
    };

    // A folder the walk entered, with what its shape needs. Made by the thread that lists its parent;
    // its own entries are noted by the thread that lists it.
    struct FolderNode {
        FolderNode* parent = nullptr;
        std::uint32_t folder = 0;  // in the catalog
        std::uint32_t depth = 0;
        std::uint64_t shape = 0;  // the sum of its entries' marks
        std::int64_t files = 0;   // regular files: its own while walking, then all below it
        std::int64_t bytes = 0;
        std::atomic<bool> partial{false};  // something in it was left out or could not be looked at
        bool alike = false;                // one of a folder group
        bool within = false;               // it or a folder above it is one of a folder group
    };

private:
    // Files of one size, candidates[begin, end) by path.
    struct Bucket {
        std::int64_t size = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::atomic<int> unhashed{0};  // whole-file jobs still to run
        bool finished = false;
    };
    // One whole-file read: a file alone, or a pair compared while one of them is digested.
    struct WholeJob {
        Bucket* bucket;
        std::uint32_t first;
        std::uint32_t second;  // the pair's other file, or kNone
    };
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    // What is known of one candidate while it is hashed (known_).
    static constexpr std::uint8_t kPartial = 1;    // its digest is that of its first 64 KiB
    static constexpr std::uint8_t kFull = 2;       // its digest is that of all of it, its status as read kept
    static constexpr std::uint8_t kWholeRead = 4;  // the first read took in all of it
    // What one walking thread found.
    struct alignas(64) Finds {
        std::vector<Candidate> files;
        std::string names;
        dev_t lastDevice = 0;
        std::uint32_t lastDeviceIndex = 0;
        bool anyDevice = false;
    };
    struct Seen {
        std::int64_t changedNs = 0;
        std::int64_t modifiedNs = 0;
    };
    // A group found, before the report is written.
    struct Found {
        std::int64_t wasted;
        std::size_t bucket;
        std::size_t begin;  // in `order_`
        std::uint32_t count;
        std::size_t sharing = 0;  // its copies that share their data, sharing_[sharing, sharing + shared)
        std::uint32_t shared = 0;
    };

    // Stage 1: every regular file of at least minSize, from walks shared between threads; each folder the
    // walks enter is named once in the catalog, and its files carry its number.
    std::optional<RootProblem> collect();
    Walker::Step keepFile(WalkEntry& entry, const struct stat& st);
    void joinFinds();
    // Buckets of two or more files of one size, largest size first so a cancel keeps the weightiest; the
    // candidates of no bucket are dropped.
    void bucketBySize();
    // Keeps candidates[i, end) (one size, in path order) at candidates[kept...), each file once.
    void dropSecondLinks(std::size_t i, std::size_t end, std::size_t& kept);
    // Stage 2: the first 64 KiB of every file that shares its size (all of a file no longer than that).
    void readFirstBlocks();
    void readFirstBlock(std::size_t i);
    // Stage 3: whole files, only where the first blocks matched another file of the bucket.
    std::vector<WholeJob> planWholeReads();
    void readWholeFiles(const std::vector<WholeJob>& jobs);
    // The stage where a file's whole digest is taken: from the file alone, or from a pair compared byte for
    // byte. Marks what became known.
    void digestWhole(const WholeJob& job);
    // Groups a bucket's candidates by whole digest within each run of equal first-block digests.
    void finishBucket(Bucket& bucket, bool report);
    // Where a file system shares data between files (reflinks), the map of a file whose every extent is shared.
    void lookAtData(std::size_t i, int fd, const struct stat& st);
    // The groups, by waste; their copies that already share their data with an earlier one.
    std::vector<Found> groupsFound(std::vector<std::pair<std::size_t, std::uint32_t>>& sharing);
    DuplicateReport report();

    // Folders alike: the walk notes every folder's shape (its entries' names, kinds and sizes), folders of
    // one shape are read as trees, and folders with one tree form a group, the outermost pair first.
    FolderNode* noteFolder(WalkEntry& entry);
    void noteEntry(WalkEntry& entry, const struct stat* st);
    void findAlikeFolders();
    std::vector<FolderNode*> shapeAlikes();
    void readTrees(const std::vector<FolderNode*>& candidates);
    std::optional<Sha256> knownDigest(const struct stat& st) const;
    void groupAlikeFolders();
    void writeFolderGroups(DuplicateReport& report);
    // True when the copy lies in a folder of a folder group: it is not listed again.
    bool inAlikeFolder(const Candidate& c) const;
    std::string folderPath(const FolderNode& node) const;

    std::string_view nameOf(const Candidate& c) const { return std::string_view(names_.data() + c.name); }
    const std::string& pathOf(const Candidate& c, std::string& out) const;
    bool pathLess(const Candidate& a, const Candidate& b) const;
    FileKey keyOf(const Candidate& c) const;
    void record(std::size_t i, const struct stat& st);
    bool cancelled() const { return context_.isCancelled(); }

    const RootSet& roots_;
    const std::int64_t minSize_;
    const std::string& home_;
    OperationContext& context_;
    std::shared_ptr<const Exclusions> exclude_;
    const int threads_;

    Catalog catalog_;
    std::vector<Finds> finds_;
    std::atomic<std::int64_t> scanned_{0};
    std::int64_t excluded_ = 0;
    Unreadable unreadable_;
    bool walkCancelled_ = false;

    // Per walking thread the folders it met, and one more for the roots; never moved once made.
    std::vector<std::deque<FolderNode>> nodes_;
    std::vector<FolderNode*> byFolder_;  // by catalog index
    // Candidates read as trees, and what their trees hold.
    std::vector<std::pair<FolderNode*, FolderTree>> trees_;
    std::unordered_map<std::uint64_t, std::uint32_t> wholeByFile_;  // inode -> a candidate of the search
    std::vector<std::vector<std::size_t>> folderGroups_;  // each group's folders, by index in trees_

    std::vector<Candidate> all_;
    std::string names_;
    std::vector<std::unique_ptr<Bucket>> buckets_;

    // Per candidate: its digest (first of the first block, then of all of it), what is known of it, its
    // status as read. `order_` arranges each bucket's candidates by first-block digest, path order kept;
    // `runStart_`, by position in `order_`, where a run of equal first-block digests starts.
    std::vector<Sha256> digest_;
    std::vector<std::uint8_t> known_;
    std::vector<Seen> seen_;
    std::vector<std::uint32_t> order_;
    std::vector<bool> runStart_;

    std::mutex resultLock_;  // guards the totals below and each bucket's outcome
    std::int64_t wasted_ = 0;
    std::int64_t processed_ = 0;
    std::atomic<std::int64_t> started_{0};

    std::unique_ptr<std::atomic<std::uint8_t>[]> deviceShares_;  // per device: 0 unknown, 1 may share, 2 never
    std::mutex mapsLock_;
    // Per candidate mapped: its change time when mapped, and its map. Copies with one map take the room of one.
    std::unordered_map<std::uint32_t, std::pair<std::int64_t, std::vector<DataExtent>>> sharedMaps_;
};

}  // namespace velarin::scan
