/*
 * Opens one folder of the user's and reads, replaces and removes entries in it. OwnFolder::open
 * holds the parent by descriptor, opens the folder without following a link, and hands a link to
 * linkedFolder, which checks its target. From then on every operation goes through the held
 * descriptor with a checked entry name, so renaming the folder or changing the link to it does not
 * redirect later work. Writing prefers a new file renamed into place and falls back to
 * rewriteInPlace.
 */
#include "host/platform/own_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/platform/safe_read.h"

namespace velarin::platform {
namespace {

bool writeAll(int fd, const std::string& bytes) {
    // write may take only part of the bytes, so the loop goes on from `done`; a signal before
    // anything was written just means another try.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reason(int error) { return std::strerror(error); }

// `path` with every link in it resolved; empty when it cannot be.
std::string resolved(const std::string& path) {
    // With a null buffer realpath allocates the result, which must be freed here.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// The folder a link at `name` leads to, when it is a folder of the user's own strictly inside `home`.
// The link is resolved once: the folder is opened through it and must be the very folder the resolved
// path names, so that a link changed in between is not taken for the one that was checked.
std::variant<UniqueFd, std::string> linkedFolder(int above, const std::string& name, const std::string& path,
                                                 const std::string& home) {
    auto refused = [&](const std::string& why) {
        return "“" + path + "” is a link to " + why + "; entries are changed only in a folder of your own, never through a link.";
    };
    // This open follows the link on purpose. The descriptor then pins the folder, and the checks
    // below are about that folder, whatever the link does later.
    UniqueFd fd(::openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno == ENOTDIR ? refused("a file, not a folder") : "“" + path + "” cannot be opened: " + reason(errno) + ".";
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return "“" + path + "” cannot be opened: " + reason(errno) + ".";
    if (opened.st_uid != ::geteuid()) return refused("a folder that is not yours");
    const std::string target = resolved(path);
    const std::string homeFolder = resolved(home);
    struct stat named {};
    // Device and inode together identify a folder, so equal pairs prove that `target` names the
    // one that was opened.
    if (target.empty() || homeFolder.empty() || ::stat(target.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return "“" + path + "” cannot be opened: the link changed while it was read.";
    if (target == homeFolder) return refused("your home folder itself");
    // The added slash keeps "/home/anna" from passing as inside "/home/ann". A home of "/" already
    // ends in one; "//" would match no resolved path.
    if (!target.starts_with(homeFolder == "/" ? homeFolder : homeFolder + "/")) return refused("a folder outside your home folder");
    return fd;
}

}  // namespace

// The calls on the folder's descriptor would take a name with "/" or ".." as a path out of it, and
// a NUL would cut the name short at c_str() and hit another entry.
bool isPlainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::variant<OwnFolder, std::string> OwnFolder::open(const std::string& parent, const std::string& name, bool create,
                                                     const std::string& home) {
    const std::string path = parent + "/" + name;
    if (!isPlainEntryName(name)) return "“" + path + "” is not a folder name.";
    if (create) {
        // The error is not looked at here: if the parent is still missing, opening it below fails
        // and gives the reason.
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
    }
    UniqueFd above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above) return "“" + parent + "” cannot be opened: " + reason(errno) + ".";
    // EEXIST is no failure, as a folder or a link may already be there; the open below decides
    // which.
    if (create && ::mkdirat(above.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return "“" + path + "” cannot be made: " + reason(errno) + ".";
    // O_NOFOLLOW makes this fail for a link even when it leads to a folder, which is how links
    // reach the stricter path below.
    UniqueFd fd(::openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd) return OwnFolder(std::move(fd), path);
    // Kept now because fstatat may overwrite errno before the message is built.
    const int error = errno;
    struct stat st {};
    if (::fstatat(above.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        auto linked = linkedFolder(above.get(), name, path, home);
        if (auto* refused = std::get_if<std::string>(&linked)) return std::move(*refused);
        return OwnFolder(std::move(std::get<UniqueFd>(linked)), path);
    }
    return "“" + path + "” cannot be opened: " + reason(error) + ".";
}

std::optional<std::string> OwnFolder::read(const std::string& entry, std::size_t maxBytes, bool throughLink) const {
    if (!isPlainEntryName(entry)) return std::nullopt;
    return readSmallFileAt(fd_.get(), entry, maxBytes, throughLink);
}

bool OwnFolder::has(const std::string& entry) const {
    struct stat st {};
    return isPlainEntryName(entry) && ::fstatat(fd_.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OwnFolder::rewriteInPlace(const std::string& entry, const std::string& bytes) const {
    // O_NONBLOCK keeps the open from waiting for a reader when the entry is a named pipe; the
    // regular file test then turns such entries away.
    UniqueFd file(::openat(fd_.get(), entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // A file with a second hard link is refused, since the change would show under its other name
    // too.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    // Cutting comes after writing: 40 new bytes over a file of 100 leave an old tail of 60, which
    // ftruncate removes.
    return writeAll(file.get(), bytes) && ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(file.get()) == 0;
}

bool OwnFolder::write(const std::string& entry, const std::string& bytes, std::string& error) const {
    if (!isPlainEntryName(entry)) {
        error = "“" + entry + "” is not a file name.";
        return false;
    }
    std::random_device random;
    std::string temp;
    UniqueFd file;
    int openError = 0;
    // O_EXCL refuses a name already in use, so a clash brings a new random name, up to 16 times.
    // Other errors would recur under any name and end the loop.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temp = "." + entry + ".velarin-" + std::to_string(random());
        file.reset(::openat(fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        openError = errno;
        if (!file && openError != EEXIST) break;
    }
    if (file) {
        // fchmod sets the mode again because the umask may have taken bits away at creation. fsync
        // comes before the rename so that the entry never names data not yet flushed.
        bool ok = ::fchmod(file.get(), 0644) == 0 && writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
        file.reset();
        // Both names are in the same folder, so the rename stays on one file system and readers
        // see either the old entry or the new one.
        if (ok && ::renameat(fd_.get(), temp.c_str(), fd_.get(), entry.c_str()) == 0) return true;
        openError = errno;
        ::unlinkat(fd_.get(), temp.c_str(), 0);
    }
    // A folder that takes no new file may still hold a file of the user's that they may change.
    if (rewriteInPlace(entry, bytes)) return true;
    error = "“" + path_ + "/" + entry + "” could not be written: " + reason(openError) + ".";
    return false;
}

bool OwnFolder::remove(const std::string& entry, std::string& error) const {
    struct stat st {};
    if (!isPlainEntryName(entry) || ::fstatat(fd_.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = "“" + path_ + "/" + entry + "” is not there.";
        return false;
    }
    // The type comes from a look that does not follow links, so a link to a folder counts as a
    // link and can be removed.
    if (S_ISDIR(st.st_mode) || ::unlinkat(fd_.get(), entry.c_str(), 0) != 0) {
        error = "“" + path_ + "/" + entry + "” could not be removed: " + reason(S_ISDIR(st.st_mode) ? EISDIR : errno) + ".";
        return false;
    }
    return true;
}

}  // namespace velarin::platform
