/*
 * Turns a requested path into an open parent folder, the item's name in it and its stat data, or
 * into a reason to refuse. lookUp() rejects malformed text first, then walks the parent folders
 * from "/", opening each relative to the one before. Three things must stay in step during the
 * walk: the names still ahead, the names resolved so far and the descriptor of the folder they
 * lead to. A system link is replaced by the names in its text, put at the front of the queue.
 */
#include "host/delete/target.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "host/delete/tree.h"
#include "host/platform/locations.h"

namespace velarin::deletion {
namespace {

// Folders along the way are only passed through, never read: no read right is needed to pass.
#if defined(O_PATH)
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kPassFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
constexpr int kMaxSystemLinks = 16;

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The inclusive bound lets the last round run with i at size(), where find() and substr() are
    // still valid. Empty stretches are dropped: "/a//b/" gives "a" and "b".
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > i) parts.emplace_back(path.substr(i, slash - i));
        i = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

Lookup refused(std::string message) {
    Lookup lookup;
    lookup.outcome = Lookup::Outcome::Refused;
    lookup.message = std::move(message);
    return lookup;
}

Lookup lookFailed(std::string_view requested, int error) {
    // A missing item or parent folder keeps the default outcome, Missing, so callers can tell it
    // from a refusal.
    if (error == ENOENT) return Lookup{};
    return refused("“" + shown(requested) + "” could not be looked at: " + std::strerror(error));
}

// Stops at the first open that fails and hands back the empty descriptor for the caller to test.
UniqueFd openChain(const std::vector<std::string>& parts) {
    UniqueFd fd(::open("/", kPassFlags));
    for (const std::string& part : parts) {
        if (!fd) break;
        fd = UniqueFd(::openat(fd.get(), part.c_str(), kPassFlags));
    }
    return fd;
}

// A link the system itself put there (macOS "/var" → "private/var", a merged-/usr "/bin" → "usr/bin"):
// owned by root, in the first two levels below "/" or the system root, in a folder only root may change.
bool isSystemLink(const struct stat& link, int folderFd, const std::vector<std::string>& above) {
    struct stat folder {};
    if (link.st_uid != 0 || ::fstat(folderFd, &folder) != 0 || folder.st_uid != 0 ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    // `above` holds the resolved folders before the link: none for "/var", so its level is 1.
    const std::size_t level = above.size() + 1;
    if (level <= 2) return true;
    const std::vector<std::string> root = components(platform::sysroot());
    if (root.empty() || above.size() < root.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (above[i] != root[i]) return false;
    // With a system root of "/a/b", the link "/a/b/c/d" has three names above it: level 4, and 4 -
    // 2 = 2 still passes.
    return level - root.size() <= 2;
}

}  // namespace

std::string shown(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

Lookup lookUp(std::string_view requested) {
    const std::string quoted = "“" + shown(requested) + "”";
    // A NUL would end the string early in the system calls below, which would then act on a
    // shorter path than the one asked for.
    if (requested.find('\0') != std::string_view::npos)
        return refused(quoted + " holds a NUL character and names no file; nothing was deleted.");
    if (requested.empty() || requested.front() != '/')
        return refused(quoted + " is not an absolute path; nothing was deleted.");
    std::vector<std::string> parts = components(requested);
    for (const std::string& part : parts)
        if (part == "." || part == "..")
            return refused(quoted + " holds a “.” or “..” component; only plain absolute paths are deleted.");
    // A path of slashes alone has no last name, and back() below needs one.
    if (parts.empty()) return refused(quoted + " is a system or home folder and is never deleted.");

    // The last name stays out of the walk, so a link there is the item itself and is not resolved.
    const std::string name = parts.back();
    parts.pop_back();
    std::deque<std::string> ahead(parts.begin(), parts.end());
    std::vector<std::string> resolved;
    UniqueFd here(::open("/", kPassFlags));
    if (!here) return lookFailed(requested, errno);
    int links = 0;
    while (!ahead.empty()) {
        std::string part = std::move(ahead.front());
        ahead.pop_front();
        // "." and ".." only ever come from the text of a system link.
        if (part == ".") continue;
        if (part == "..") {
            // At "/" a ".." stays at "/". The descriptor is then rebuilt from the shortened list,
            // so the two agree again.
            if (!resolved.empty()) resolved.pop_back();
            here = openChain(resolved);
            if (!here) return lookFailed(requested, errno);
            continue;
        }
        struct stat st {};
        if (::fstatat(here.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lookFailed(requested, errno);
        if (S_ISLNK(st.st_mode)) {
            std::vector<std::string> through = resolved;
            through.push_back(part);
            // Only system links reach the count, which runs over the whole lookup, so a cycle
            // among them ends in a refusal at the 17th.
            if (!isSystemLink(st, here.get(), resolved) || ++links > kMaxSystemLinks)
                return refused(quoted + " is reached through the symbolic link “" + shown(joined(through)) +
                               "” and is not deleted.");
            char text[PATH_MAX];
            ssize_t length = ::readlinkat(here.get(), part.c_str(), text, sizeof text);
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return lookFailed(requested, errno);
            const std::string_view target(text, static_cast<std::size_t>(length));
            // An absolute link starts over from "/"; a relative one goes on from the folder
            // holding the link, which `here` still is.
            if (target.front() == '/') {
                resolved.clear();
                here = UniqueFd(::open("/", kPassFlags));
                if (!here) return lookFailed(requested, errno);
            }
            std::vector<std::string> steps = components(target);
            // For "/var/log/x" with "/var" → "private/var", the queue becomes private, var, log.
            ahead.insert(ahead.begin(), steps.begin(), steps.end());
            continue;
        }
        // The stat succeeded, so errno holds no reason and ENOTDIR is passed by hand.
        if (!S_ISDIR(st.st_mode)) return lookFailed(requested, ENOTDIR);
        UniqueFd next(::openat(here.get(), part.c_str(), kPassFlags));
        if (!next) {
            // The stat just saw a folder, so these errors mean it was replaced before the open;
            // O_NOFOLLOW makes such a swap fail here.
            if (errno == ELOOP || errno == ENOTDIR)
                return refused(quoted + " changed while it was being looked at and is not deleted.");
            return lookFailed(requested, errno);
        }
        resolved.push_back(std::move(part));
        here = std::move(next);
    }

    Lookup lookup;
    if (::fstatat(here.get(), name.c_str(), &lookup.target.st, AT_SYMLINK_NOFOLLOW) != 0)
        return lookFailed(requested, errno);
    if (S_ISDIR(lookup.target.st.st_mode)) {
        struct stat folder {};
        UniqueFd item(::openat(here.get(), name.c_str(), kPassFlags));
        lookup.target.mountPoint = item && ::fstat(here.get(), &folder) == 0 &&
                                   isMountRoot(item.get(), lookup.target.st, folder.st_dev);
    }
    // The path is built from the resolved names, so "/var/x" can come back as "/private/var/x".
    resolved.push_back(name);
    lookup.outcome = Lookup::Outcome::Found;
    lookup.target.path = joined(resolved);
    lookup.target.name = name;
    lookup.target.parent = std::move(here);
    return lookup;
}

}  // namespace velarin::deletion
