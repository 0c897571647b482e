#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/scan/exclusions.h"

namespace velarin::scan {

enum class EntryType : std::uint8_t { File, Directory, Symlink, Other };

// Where an entry stands in a one-thread, depth-first walk: its own position in its folder's listing,
// preceded by the positions of its ancestors below the root. Comparing keys lexicographically gives
// the order in which such a walk meets the entries, however many threads walked.
using WalkOrder = std::vector<std::uint32_t>;

// One item met by the walk. Valid only during the visit.
class WalkEntry {
public:
    std::string_view name() const { return name_; }
    // The walk root joined with every name below it by "/", as a plain string.
    const std::string& path() const { return *path_; }
    // 1 for the root's direct children.
    int depth() const { return depth_; }
    EntryType type() const { return type_; }
    // Which of the walk's threads is visiting, from 0; lets a visitor keep one tally per thread.
    int worker() const { return worker_; }
    WalkOrder order() const;

    // The attributes, not following a link; fetched on first use, nullptr when the entry vanished.
    const struct stat* stat();
    // The logical size of a regular file (0 when the attributes cannot be read).
    std::int64_t fileSize();
    // The open folder the entry lies in, for opening the entry relative to it (no path lookup again).
    int folderFd() const { return dirFd_; }

    // A value the visitor attached to the folder being listed (see `attach`), or the walk's rootData.
    void* folderData() const { return folderData_; }
    // Attaches `data` to this folder, for the visits of its own entries.
    void attach(void* data) { data_ = data; }

private:
    friend class Walker;
    int dirFd_ = -1;
    std::string_view name_;
    const std::string* path_ = nullptr;
    int depth_ = 0;
    EntryType type_ = EntryType::Other;
    int worker_ = 0;
    bool statDone_ = false;
    bool statOk_ = false;
    int statError_ = 0;
    std::uint32_t index_ = 0;
    const WalkOrder* folderOrder_ = nullptr;
    void* folderData_ = nullptr;
    void* data_ = nullptr;
    struct stat st_{};
};

// The content-modification time in whole seconds since the epoch.
inline std::int64_t modificationTime(const struct stat& st) {
#if defined(__APPLE__)
    return static_cast<std::int64_t>(st.st_mtimespec.tv_sec);
#else
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
#endif
}

// The folders a walk could not read: how many, and the first few in walk order with the reason.
struct Unreadable {
    static constexpr std::size_t kKept = 5;
    struct Folder {
        std::string path;
        int error = 0;  // errno
        WalkOrder order;
        bool operator==(const Folder&) const = default;
    };
    std::int64_t count = 0;
    std::vector<Folder> first;  // at most kKept, in walk order

    void add(Folder folder);
    // Adds another walk's folders (those of a later walk come after this one's).
    void merge(const Unreadable& other);
    bool empty() const { return count == 0; }
};

// Walks a directory tree relative to open directory descriptors: no path is ever resolved from the
// root again, so paths beyond PATH_MAX and names that are not UTF-8 work, and symbolic links are never
// followed. Vanished entries are passed over; folders that cannot be opened or listed are passed over
// too, and counted in `unreadable()`. A folder is visited before its
// contents, and each folder is listed whole before its subfolders are; with more than one thread the
// folders are shared out and the visitor is called concurrently. `WalkEntry::order` recovers the order
// of a plain recursive walk where a result depends on it.
class Walker {
public:
    enum class Step : std::uint8_t { Continue, SkipChildren, Stop };

    struct Options {
        bool skipHidden = false;              // leave out names starting with "."
        bool skipPackageDescendants = false;  // visit package folders (bundles) but not their contents
        std::shared_ptr<const Exclusions> exclude;  // what the user asked to leave out: neither visited nor entered
        std::function<bool()> cancelled;      // polled once per entry, before the entry is looked at
        int threads = 1;                      // how many threads may visit at once
        void* rootData = nullptr;             // folderData() of the root's own entries
        // Told of every folder below the root that cannot be opened or listed, with the data the folder
        // would have given its entries; called from any walking thread, one call at a time.
        std::function<void(const std::string& path, int error, void* data)> unreadable;
        // Given each folder's own attributes (the root's too, at depth 0) as it is opened for listing, on
        // the thread that lists it, with the data its entries get; a stat of the open folder, cheaper than
        // one by name from its parent.
        std::function<void(const struct stat& st, int depth, void* data, int worker)> opened;
        // Told, with the folder's data, of each entry of it that `exclude` leaves out; called from any walking
        // thread, possibly at once.
        std::function<void(void* data)> leftOut;
    };

    using Visitor = std::function<Step(WalkEntry&)>;

    // The number of threads a scan should walk with on this machine.
    static int defaultThreads();

    explicit Walker(Options options);
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;
    ~Walker();

    // Walks everything below the directory `root`. False when `root` cannot be opened as a directory
    // (missing, unreadable, a link, not a folder; `rootError` says why); true otherwise, also when stopped
    // or cancelled. When
    // the visitor throws, on any thread, the walk stops on every thread and, once they have all returned,
    // rethrows the first exception here.
    bool walk(const std::string& root, const Visitor& visit);

    // True when the last walk ended because the cancel flag was set.
    bool wasCancelled() const { return cancelled_.load(); }
    // The errno of the last walk's root when it could not be opened; 0 otherwise.
    int rootError() const { return rootError_; }
    // The folders below the root that the last walk could not open or list.
    const Unreadable& unreadable() const { return unreadable_; }
    // With `skipHidden`: how many hidden folders the last walk passed over.
    std::int64_t hiddenFoldersSkipped() const { return hiddenFolders_.load(); }
    // How many entries the last walk left out by the user's exclusions (what lies below them not counted).
    std::int64_t excluded() const { return excluded_.load(); }

private:
    struct Folder;
    struct Task;
    void work(int worker);
    void list(Task& task, int worker, std::vector<Task>& found, std::vector<char>& buffer);
    void joinHelpers();
    void noteUnreadable(const Task& task, int error);

    Options options_;
    const Visitor* visit_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Task> pending_;  // folders still to list, taken from the back
    int busy_ = 0;               // threads listing a folder
    std::vector<std::thread> helpers_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    std::exception_ptr failure_;  // the first exception of a visit, under mutex_
    int rootError_ = 0;
    std::atomic<std::int64_t> hiddenFolders_{0};
    std::atomic<std::int64_t> excluded_{0};
    Unreadable unreadable_;  // under mutex_ while walking
};

}  // namespace velarin::scan
