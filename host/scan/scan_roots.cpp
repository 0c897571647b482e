/*
 * Opens each given folder once to prove it can be walked and to learn its device and inode. Those
 * two numbers, not the paths, then decide whether two roots are the same folder and whether a
 * folder met during a walk is another root.
 */
#include "host/scan/scan_roots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/platform/paths.h"

namespace velarin::scan {

std::variant<RootSet, RootProblem> RootSet::check(const std::vector<std::string>& given) {
    RootSet set;
    for (const std::string& asGiven : given) {
        Root root{asGiven, platform::resolvedPath(asGiven)};
        // The flags a walk opens its root with: what fails here would fail there.
        const int fd = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return RootProblem{asGiven, errno};
        struct stat st {};
        const int statted = ::fstat(fd, &st);
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (statted != 0) return RootProblem{asGiven, error};
        root.device = st.st_dev;
        root.inode = st.st_ino;
        bool again = false;
        for (const Root& other : set.roots_) again = again || (other.device == root.device && other.inode == root.inode);
        if (!again) set.roots_.push_back(std::move(root));
    }
    // True for two or more distinct roots, even when none lies inside another; isOtherRoot settles
    // that folder by folder.
    set.nested_ = set.roots_.size() > 1;
    return set;
}

bool RootSet::isOtherRoot(const struct stat& folder, std::size_t walking) const {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (i != walking && roots_[i].device == folder.st_dev && roots_[i].inode == folder.st_ino) return true;
    return false;
}

}  // namespace velarin::scan
