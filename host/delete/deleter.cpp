#include "host/delete/deleter.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/platform/privileged_shell.h"
#include "host/platform/trash.h"
#include "host/scan/sizes.h"

namespace velarin::deletion {
namespace {

constexpr std::size_t kMessageLimit = 3;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string removalFailure(const std::string& path, int error) {
    return "“" + path + "” could not be removed: " + std::strerror(error);
}

// Removes everything inside the open folder `fd`; the first failure's error number, or 0.
int removeInside(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        int error = errno;
        ::close(fd);
        return error;
    }
    int firstError = 0;
    // Names are gathered first: removing while listing may make the listing skip entries.
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            if (errno != ENOENT && firstError == 0) firstError = errno;
            continue;
        }
        int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {  // not a folder after all (EPERM on a file), or unreadable
            if (firstError == 0) firstError = errno == ENOTDIR || errno == ELOOP ? EPERM : errno;
            continue;
        }
        int error = removeInside(child);
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) error = error ? error : errno;
        if (firstError == 0) firstError = error;
    }
    ::closedir(dir);
    return firstError;
}

// Lexically normal form: no repeated slashes, no "." components, ".." taken back, no trailing slash.
std::string normalised(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t slash = path.find('/', i);
        std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// `path` with its parent folder resolved through the file system, so that a link in the middle of a
// path cannot disguise what it names. The item itself is not resolved: a link is deleted as a link.
std::string resolvedParent(const std::string& path) {
    std::string normal = normalised(path);
    if (normal == "/") return normal;
    std::size_t slash = normal.rfind('/');
    std::string parent = slash == 0 ? "/" : normal.substr(0, slash);
    char real[PATH_MAX];
    if (::realpath(parent.c_str(), real) == nullptr) return normal;
    std::string base = real;
    return (base == "/" ? "" : base) + normal.substr(slash);
}

// Folders whose removal would wreck the system or the user's account.
bool isProtected(const std::string& path) {
    static const char* const kTopLevel[] = {"/System", "/Applications", "/Library", "/Users", "/private",
                                            "/usr",    "/bin",          "/sbin",    "/etc",   "/var"};
    std::set<std::string> guarded = {"/"};
    const std::string root = platform::sysroot();
    if (!root.empty()) guarded.insert(normalised(root));
    for (const char* top : kTopLevel) {
        guarded.insert(top);
        if (!root.empty()) guarded.insert(normalised(root + top));
    }
    const std::string home = platform::homeDirectory();
    guarded.insert(normalised(home));
    char real[PATH_MAX];
    if (::realpath(home.c_str(), real) != nullptr) guarded.insert(real);
    return guarded.contains(normalised(path)) || guarded.contains(resolvedParent(path));
}

}  // namespace

std::optional<std::string> removeItem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return removalFailure(path, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) == 0) return std::nullopt;
        return removalFailure(path, errno);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : removeInside(fd);
    if (::rmdir(path.c_str()) == 0) return std::nullopt;
    return removalFailure(path, error != 0 ? error : errno);
}

void deleteContents(const std::string& folder, const std::function<bool()>& cancelled) {
    DIR* dir = nullptr;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || (dir = ::fdopendir(fd)) == nullptr) {
        if (fd >= 0) ::close(fd);
        return;
    }
    std::vector<std::string> children;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") children.push_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& child : children) {
        if (cancelled && cancelled()) return;
        struct stat st {};
        const bool known = ::lstat(child.c_str(), &st) == 0;
        if (!removeItem(child)) continue;
        if (known && S_ISDIR(st.st_mode)) {  // lstat: a link to a folder is never entered
            deleteContents(child, cancelled);
            removeItem(child);
        }
    }
}

std::string removalCommand(const std::vector<std::string>& paths) {
    std::string command = "rm -rf --";
    for (const std::string& p : paths) command += " " + platform::shellQuote(p);
    return command;
}

wire::Value deleteItems(const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                        OperationContext& context) {
    auto cancelled = [&context] { return context.isCancelled(); };
    std::int64_t freed = 0;
    std::int64_t inTrashBytes = 0;
    wire::List failed;
    wire::List inTrash;
    std::vector<std::string> errors;
    std::size_t pathMessages = 0;
    std::vector<std::pair<std::string, std::int64_t>> pending;

    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const auto position = static_cast<std::int64_t>(i + 1);
        struct stat st {};
        // A dangling link exists as an item of its own; and a link is never treated as the folder it
        // points to, so the content fallback below can never reach through one.
        if (::lstat(path.c_str(), &st) != 0) continue;
        const bool isDir = S_ISDIR(st.st_mode);
        if (isProtected(path)) {
            failed.push_back(path);
            errors.push_back("“" + path + "” is a system or home folder and is never deleted.");
            context.progress("delete", path, position, freed, false);
            continue;
        }
        const std::int64_t before = scan::sizeOf(path, cancelled);

        std::optional<std::string> failure;
        std::int64_t stillInTrash = 0;
        if (!toTrash) {
            failure = removeItem(path);
        } else {
            platform::TrashMove move = platform::moveToTrash(path);
            if (!move.ok) {
                failure = move.error;
            } else if (!move.location.empty()) {
                // The item passes through the Trash and is then deleted from it.
                if (removeItem(move.location) && isDir) {
                    deleteContents(move.location, cancelled);
                    removeItem(move.location);
                }
                if (exists(move.location)) {
                    stillInTrash = scan::sizeOf(move.location, cancelled);
                    inTrash.push_back(path);
                    inTrashBytes += stillInTrash;
                } else {
                    platform::forgetTrashed(move.location);
                }
            }
        }
        if (failure) {
            if (isDir && exists(path)) {
                deleteContents(path, cancelled);
                removeItem(path);
            }
            if (exists(path) && pathMessages < kMessageLimit) {
                errors.push_back(*failure);
                ++pathMessages;
            }
        }
        const bool remains = exists(path);
        const std::int64_t after = remains ? scan::sizeOf(path, cancelled) : 0;
        freed += std::max<std::int64_t>(0, before - after - stillInTrash);
        if (remains) {
            if (allowAdmin) pending.emplace_back(path, after);
            else failed.push_back(path);
        }
        context.progress("delete", path, position, freed, false);
    }

    if (!pending.empty()) {
        std::vector<std::string> batch;
        for (const auto& [path, size] : pending) batch.push_back(path);
        ScriptResult result = platform::runPrivileged(removalCommand(batch));
        if (!result.ok && result.output && !result.output->empty()) errors.push_back(*result.output);
        for (const auto& [path, size] : pending) {
            if (exists(path)) failed.push_back(path);
            else freed += size;
        }
    }

    std::string error;
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    context.progress("delete", "", static_cast<std::int64_t>(paths.size()), freed, true);
    return wire::Map{{"freed", freed},
                     {"failed", std::move(failed)},
                     {"inTrash", std::move(inTrash)},
                     {"inTrashBytes", inTrashBytes},
                     {"error", std::move(error)}};
}

wire::Value emptyTrash(OperationContext& context) {
    const std::string trash = platform::trashItemsFolder();
    std::vector<std::string> paths;
    for (const std::string& name : platform::namesIn(trash).value_or(std::vector<std::string>{}))
        paths.push_back(trash + "/" + name);
    wire::Value result = deleteItems(paths, false, false, context);
    for (const std::string& p : paths) platform::forgetTrashed(p);
    return result;
}

}  // namespace velarin::deletion
