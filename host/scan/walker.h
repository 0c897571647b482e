#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::scan {

enum class EntryType : std::uint8_t { File, Directory, Symlink, Other };

// One item met by the walk. Valid only during the visit.
class WalkEntry {
public:
    std::string_view name() const { return name_; }
    // The walk root joined with every name below it by "/", as a plain string.
    const std::string& path() const { return path_; }
    // 1 for the root's direct children.
    int depth() const { return depth_; }
    EntryType type() const { return type_; }

    // The entry's attributes, not following a link; fetched on first use, nullptr when it vanished.
    const struct stat* stat();
    // The logical size of a regular file (0 when the attributes cannot be read).
    std::int64_t fileSize();

private:
    friend class Walker;
    int dirFd_ = -1;
    std::string_view name_;
    const std::string& path_;
    int depth_ = 0;
    EntryType type_ = EntryType::Other;
    bool statDone_ = false;
    bool statOk_ = false;
    struct stat st_{};

    explicit WalkEntry(const std::string& path) : path_(path) {}
};

// Walks a directory tree relative to open directory descriptors: no path is ever resolved from the
// root again, so paths beyond PATH_MAX and names that are not UTF-8 work, and symbolic links are never
// followed. Unreadable folders and vanished entries are passed over. Parents are visited before their
// children, in the order the file system lists them.
class Walker {
public:
    enum class Step : std::uint8_t { Continue, SkipChildren, Stop };

    struct Options {
        bool skipHidden = false;              // leave out names starting with "."
        bool skipPackageDescendants = false;  // visit package folders (bundles) but not their contents
        std::function<bool()> cancelled;      // polled once per entry, before the entry is looked at
    };

    using Visitor = std::function<Step(WalkEntry&)>;

    explicit Walker(Options options) : options_(std::move(options)) {}
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;
    ~Walker();

    // Walks everything below the directory `root`. False when `root` cannot be opened as a directory
    // (missing, unreadable, a link, not a folder); true otherwise, also when stopped or cancelled.
    bool walk(const std::string& root, const Visitor& visit);

    // True when the last walk ended because the cancel flag was set.
    bool wasCancelled() const { return cancelled_; }

private:
    struct Level {
        DIR* dir;
        std::size_t pathLength;  // length of the folder's own path, to cut back to after its children
        int depth;               // depth of the entries it lists
    };
    void closeAll();

    Options options_;
    std::vector<Level> stack_;
    bool cancelled_ = false;
};

}  // namespace velarin::scan
