#include "host/scan/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "host/platform/packages.h"

namespace velarin::scan {

// An open folder. Its subfolders are opened relative to it, so it stays open until the last of them
// has been opened.
struct Walker::Folder {
    int fd;
    explicit Folder(int f) : fd(f) {}
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// A folder waiting to be listed.
struct Walker::Task {
    std::shared_ptr<Folder> parent;  // opens `name`; empty for the root, which comes already open
    std::shared_ptr<Folder> open;
    std::string name;
    std::string path;
    int depth = 1;  // depth of the folder's entries
    WalkOrder order;
    void* data = nullptr;
};

void Unreadable::add(Folder folder) {
    ++count;
    auto at = std::upper_bound(first.begin(), first.end(), folder.order,
                               [](const WalkOrder& order, const Folder& f) { return order < f.order; });
    if (static_cast<std::size_t>(at - first.begin()) >= kKept) return;
    first.insert(at, std::move(folder));
    if (first.size() > kKept) first.pop_back();
}

void Unreadable::merge(const Unreadable& other) {
    const std::int64_t before = count;
    for (const Folder& f : other.first) {
        if (first.size() >= kKept) break;
        first.push_back(f);
    }
    count = before + other.count;
}

WalkOrder WalkEntry::order() const {
    WalkOrder key;
    key.reserve(folderOrder_->size() + 1);
    key = *folderOrder_;
    key.push_back(index_);
    return key;
}

const struct stat* WalkEntry::stat() {
    if (!statDone_) {
        statDone_ = true;
        statOk_ = ::fstatat(dirFd_, name_.data(), &st_, AT_SYMLINK_NOFOLLOW) == 0;
        if (!statOk_) statError_ = errno;
        if (statOk_) {
            // The listing's type may be stale or unknown; the attributes decide.
            if (S_ISREG(st_.st_mode)) type_ = EntryType::File;
            else if (S_ISDIR(st_.st_mode)) type_ = EntryType::Directory;
            else if (S_ISLNK(st_.st_mode)) type_ = EntryType::Symlink;
            else type_ = EntryType::Other;
        }
    }
    return statOk_ ? &st_ : nullptr;
}

std::int64_t WalkEntry::fileSize() {
    const struct stat* s = stat();
    return s != nullptr && S_ISREG(s->st_mode) ? static_cast<std::int64_t>(s->st_size) : 0;
}

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr std::size_t kListingBuffer = 64 * 1024;

EntryType typeFromListing(unsigned char dtype) {
    switch (dtype) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::Symlink;
    default: return EntryType::Other;  // DT_UNKNOWN is settled by a stat
    }
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Deep trees keep one descriptor open per level that still has subfolders to list; let the process
// use all the descriptors it is allowed rather than the small default.
void raiseOpenFileLimit() {
    static const bool raised = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        return true;
    }();
    (void)raised;
}

// Lists an open folder entry by entry. Reads the descriptor itself so it stays usable for fstatat and
// openat while listing.
class Listing {
public:
#if defined(__linux__)
    Listing(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) {}
    bool next(const char*& name, unsigned char& type) {
        if (offset_ >= filled_) {
            ssize_t n = ::getdents64(fd_, buffer_.data(), buffer_.size());
            if (n < 0) error_ = errno;
            if (n <= 0) return false;
            filled_ = static_cast<std::size_t>(n);
            offset_ = 0;
        }
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.data() + offset_);
        offset_ += d->d_reclen;
        name = d->d_name;
        type = d->d_type;
        return true;
    }
    // The errno that ended the listing early; 0 when it reached the end.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
    std::vector<char>& buffer_;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
#else
    Listing(int fd, std::vector<char>&) {
        int copy = ::dup(fd);
        dir_ = copy < 0 ? nullptr : ::fdopendir(copy);
        if (dir_ == nullptr) error_ = errno;
        if (dir_ == nullptr && copy >= 0) ::close(copy);
    }
    ~Listing() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool next(const char*& name, unsigned char& type) {
        if (dir_ == nullptr) return false;
        errno = 0;
        const dirent* d = ::readdir(dir_);
        if (d == nullptr) {
            error_ = errno;
            return false;
        }
        name = d->d_name;
        type = d->d_type;
        return true;
    }
    int error() const { return error_; }

private:
    int error_ = 0;
    DIR* dir_ = nullptr;
#endif
};

}  // namespace

int Walker::defaultThreads() {
    // Two per core: while some wait for the disk, others have work; beyond that a walk only adds
    // contention in the file system.
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores * 2, 1u, 8u));
}

Walker::Walker(Options options) : options_(std::move(options)) {}

Walker::~Walker() { joinHelpers(); }

void Walker::joinHelpers() {
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
}

bool Walker::walk(const std::string& root, const Visitor& visit) {
    raiseOpenFileLimit();
    unreadable_ = {};
    rootError_ = 0;
    hiddenFolders_ = 0;
    excluded_ = 0;
    int fd = ::openat(AT_FDCWD, root.c_str(), kOpenFlags);
    if (fd < 0) {
        rootError_ = errno;
        return false;
    }

    visit_ = &visit;
    stop_ = false;
    cancelled_ = false;
    busy_ = 0;
    pending_.clear();
    Task first;
    first.open = std::make_shared<Folder>(fd);
    first.path = root;
    first.data = options_.rootData;
    pending_.push_back(std::move(first));

    work(0);
    joinHelpers();
    pending_.clear();  // left over only when stopped; closes their folders
    visit_ = nullptr;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
    return true;
}

void Walker::work(int worker) {
    std::vector<Task> found;
    std::vector<char> buffer(kListingBuffer);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !pending_.empty() || busy_ == 0; });
            if (stop_ || pending_.empty()) break;  // stopped, or nothing left and nobody will add more
            task = std::move(pending_.back());
            pending_.pop_back();
            ++busy_;
        }
        std::exception_ptr failure;
        try {
            list(task, worker, found, buffer);
        } catch (...) {
            failure = std::current_exception();
        }
        bool share = false;
        {
            std::lock_guard lock(mutex_);
            if (failure) {
                // Everyone stops; the thread that called walk() rethrows once all have returned.
                if (!failure_) failure_ = failure;
                stop_ = true;
                found.clear();
            }
            // Reversed, so that the first subfolder is taken next: depth first, close to listing order.
            std::move(found.rbegin(), found.rend(), std::back_inserter(pending_));
            found.clear();
            --busy_;
            share = !stop_ && worker == 0 && helpers_.empty() && options_.threads > 1 && pending_.size() >= 2;
        }
        wake_.notify_all();
        // Helpers start only once there is work to share, so small walks never pay for a thread.
        if (share) {
            try {
                for (int i = 1; i < options_.threads; ++i) helpers_.emplace_back([this, i] { work(i); });
            } catch (const std::system_error&) {
                // No more threads to be had: the ones running finish the walk.
            }
        }
    }
    wake_.notify_all();
}

void Walker::noteUnreadable(const Task& task, int error) {
    std::lock_guard lock(mutex_);
    unreadable_.add({task.path, error, task.order});
    if (options_.unreadable) options_.unreadable(task.path, error, task.data);
}

void Walker::list(Task& task, int worker, std::vector<Task>& found, std::vector<char>& buffer) {
    std::shared_ptr<Folder> folder = std::move(task.open);
    if (!folder) {
        int fd = ::openat(task.parent->fd, task.name.c_str(), kOpenFlags);
        task.parent.reset();
        if (fd < 0) {
            // Gone, or replaced by a link or a file since it was listed: nothing was missed there.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) noteUnreadable(task, errno);
            return;
        }
        folder = std::make_shared<Folder>(fd);
    }
    if (options_.opened) {
        struct stat st {};
        if (::fstat(folder->fd, &st) == 0) options_.opened(st, task.depth - 1, task.data, worker);
    }

    std::string path = task.path;
    if (path.empty() || path.back() != '/') path += '/';  // a root such as "/" already ends in one
    const std::size_t base = path.size();

    WalkEntry entry;
    entry.dirFd_ = folder->fd;
    entry.path_ = &path;
    entry.depth_ = task.depth;
    entry.worker_ = worker;
    entry.folderOrder_ = &task.order;
    entry.folderData_ = task.data;

    Listing listing(folder->fd, buffer);
    const char* name = nullptr;
    unsigned char dtype = DT_UNKNOWN;
    std::uint32_t index = 0;
    bool searchRefused = false;
    std::int64_t hiddenFolders = 0;
    while (listing.next(name, dtype)) {
        if (isDotOrDotDot(name)) continue;
        if (stop_.load(std::memory_order_relaxed)) return;
        if (options_.cancelled && options_.cancelled()) {
            cancelled_ = true;
            stop_ = true;
            return;
        }
        ++index;
        if (options_.skipHidden && name[0] == '.') {
            struct stat st {};
            if (dtype == DT_DIR || (dtype == DT_UNKNOWN && ::fstatat(folder->fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    S_ISDIR(st.st_mode)))
                ++hiddenFolders;
            continue;
        }

        path.resize(base);
        path += name;
        if (options_.exclude && options_.exclude->excludes(path, name)) {
            excluded_.fetch_add(1, std::memory_order_relaxed);
            if (options_.leftOut) options_.leftOut(task.data);
            continue;
        }
        entry.name_ = name;
        entry.type_ = typeFromListing(dtype);
        entry.statDone_ = false;
        entry.index_ = index;
        entry.data_ = task.data;
        if (dtype == DT_UNKNOWN) entry.stat();
        // An excluded folder reached by another path (a link above the root, a bind mount) is still itself.
        if (options_.exclude && options_.exclude->hasItems()) {
            const struct stat* st = entry.stat();
            if (st != nullptr && options_.exclude->excludesItem(*st)) {
                excluded_.fetch_add(1, std::memory_order_relaxed);
                if (options_.leftOut) options_.leftOut(task.data);
                continue;
            }
        }

        Step step = (*visit_)(entry);
        // A folder that can be listed but not searched (read without execute permission) names its
        // entries and hides everything else about them.
        if (entry.statDone_ && !entry.statOk_ && entry.statError_ == EACCES && !searchRefused) {
            searchRefused = true;
            noteUnreadable(task, EACCES);
        }
        if (step == Step::Stop) {
            stop_ = true;
            return;
        }
        if (step == Step::SkipChildren || entry.type_ != EntryType::Directory) continue;
        if (options_.skipPackageDescendants && platform::isPackageName(entry.name_)) continue;

        Task child;
        child.parent = folder;
        child.name = name;
        child.path = path;
        child.depth = task.depth + 1;
        child.order.reserve(task.order.size() + 1);
        child.order = task.order;
        child.order.push_back(index);
        child.data = entry.data_;
        found.push_back(std::move(child));
    }
    if (hiddenFolders > 0) hiddenFolders_.fetch_add(hiddenFolders, std::memory_order_relaxed);
    if (listing.error() != 0) noteUnreadable(task, listing.error());
}

}  // namespace velarin::scan
