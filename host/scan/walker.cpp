#include "host/scan/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "host/platform/packages.h"

namespace velarin::scan {

const struct stat* WalkEntry::stat() {
    if (!statDone_) {
        statDone_ = true;
        statOk_ = ::fstatat(dirFd_, name_.data(), &st_, AT_SYMLINK_NOFOLLOW) == 0;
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

DIR* openDirectoryAt(int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
    return dir;
}

EntryType typeFromListing(unsigned char dtype) {
    switch (dtype) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::Symlink;
    case DT_UNKNOWN: return EntryType::Other;  // settled by a stat below
    default: return EntryType::Other;
    }
}

}  // namespace

Walker::~Walker() { closeAll(); }

void Walker::closeAll() {
    for (Level& level : stack_) ::closedir(level.dir);
    stack_.clear();
}

bool Walker::walk(const std::string& root, const Visitor& visit) {
    closeAll();
    cancelled_ = false;
    DIR* rootDir = openDirectoryAt(AT_FDCWD, root.c_str());
    if (rootDir == nullptr) return false;

    std::string path = root;
    stack_.push_back({rootDir, path.size(), 1});
    WalkEntry entry(path);

    while (!stack_.empty()) {
        const Level level = stack_.back();
        const dirent* d = ::readdir(level.dir);
        if (d == nullptr) {  // end of this folder, or it became unreadable: either way, done with it
            ::closedir(level.dir);
            stack_.pop_back();
            continue;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (options_.cancelled && options_.cancelled()) {
            cancelled_ = true;
            break;
        }
        if (options_.skipHidden && name[0] == '.') continue;

        path.resize(level.pathLength);
        if (path.empty() || path.back() != '/') path += '/';  // a root such as "/" already ends in one
        path += name;
        entry.dirFd_ = ::dirfd(level.dir);
        entry.name_ = name;
        entry.depth_ = level.depth;
        entry.type_ = typeFromListing(d->d_type);
        entry.statDone_ = false;
        if (d->d_type == DT_UNKNOWN) entry.stat();

        Step step = visit(entry);
        if (step == Step::Stop) break;
        if (step == Step::SkipChildren || entry.type_ != EntryType::Directory) continue;
        if (options_.skipPackageDescendants && platform::isPackageName(entry.name_)) continue;

        DIR* child = openDirectoryAt(entry.dirFd_, name);
        if (child == nullptr) continue;  // unreadable, or replaced by something else since it was listed
        stack_.push_back({child, path.size(), level.depth + 1});
    }
    closeAll();
    return true;
}

}  // namespace velarin::scan
