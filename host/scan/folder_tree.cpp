/*
 * Walks a folder depth first through open descriptors and folds it into two SHA-256 digests, one
 * of contents and one of identities, with totals and newest times beside them. TreePass::folder()
 * and entry() call each other once per level, and a subfolder's finished digests go into its
 * parent's hashers, so a change deep down reaches the outermost digest. What cannot be read clears
 * `comparable` and the pass goes on; a cancel or a failed hash ends it with no result. A second,
 * separate walk hashes nothing and describes the first entry whose status changed after a given
 * time.
 */
#include "host/scan/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/core/unique_fd.h"

namespace velarin::scan {
namespace {

// Deeper than any tree a person keeps; each level holds one descriptor open.
constexpr int kDeepestFolder = 256;

// An incremental SHA-256.
class TreeHasher {
public:
    // A failure here or in a later update sticks in ok_: further updates are skipped and finish()
    // returns nothing, so callers check only once, at the end.
    TreeHasher() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1; }
    ~TreeHasher() { EVP_MD_CTX_free(ctx_); }
    TreeHasher(const TreeHasher&) = delete;
    TreeHasher& operator=(const TreeHasher&) = delete;
    void bytes(const void* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_, data, size) == 1; }
    // The extra byte is the literal's terminating zero, which no name or link target can hold. It
    // keeps neighbours apart: "ab", "c" and "a", "bc" would otherwise feed the same bytes.
    void text(std::string_view s) { bytes(s.data(), s.size()), bytes("", 1); }
    void number(std::int64_t n) { bytes(&n, sizeof n); }
    void digest(const Sha256& d) { bytes(d.data(), d.size()); }
    std::optional<Sha256> finish() {
        Sha256 md{};
        unsigned int length = 0;
        // The context takes no more data once finalised, so finish() is called once and last.
        if (!ok_ || EVP_DigestFinal_ex(ctx_, md.data(), &length) != 1 || length != md.size()) return std::nullopt;
        return md;
    }

private:
    EVP_MD_CTX* ctx_;
    bool ok_ = false;
};

// The names of the open folder `fd`, sorted; nothing when it cannot be listed.
std::optional<std::vector<std::string>> sortedNames(int fd) {
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and `fd`
    // stays open for the caller's openat() calls. Both share one read position: a second listing
    // through the same `fd` would start where this one stopped.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error; only errno, cleared before each
    // call, tells them apart.
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Saved first, since closedir() may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return std::nullopt;
    // The file system lists in no fixed order; without sorting, equal folders could give different
    // digests.
    std::sort(names.begin(), names.end());
    return names;
}

void identity(TreeHasher& state, const struct stat& st) {
    // The mask drops the permission bits, but a chmod still alters the state through the change
    // time.
    const FileIdentity id = identityOf(st);
    state.number(id.device), state.number(id.inode), state.number(static_cast<std::int64_t>(st.st_mode & S_IFMT));
    state.number(static_cast<std::int64_t>(st.st_size)), state.number(id.changedNs), state.number(id.modifiedNs);
}

class TreePass {
public:
    explicit TreePass(const FolderTreeOptions& options) : options_(options) {}

    // The tree of the open folder `fd` whose status is `st`, at `relative`; nothing once cancelled.
    std::optional<FolderTree> folder(int fd, const struct stat& st, std::string& relative, int depth) {
        FolderTree tree;
        tree.device = st.st_dev;
        tree.inode = st.st_ino;
        tree.newestNs = identityOf(st).modifiedNs;
        tree.newestChangeNs = identityOf(st).changedNs;
        // Only `state` takes in the folder's own identity; `content` leaves it out, so that a copy
        // elsewhere can have an equal digest.
        TreeHasher content, state;
        identity(state, st);
        std::optional<std::vector<std::string>> names = sortedNames(fd);
        // A folder that cannot be listed is hashed like an empty one; only this flag tells the two
        // apart.
        if (!names) tree.comparable = false;
        for (const std::string& name : names ? *names : std::vector<std::string>{}) {
            if (options_.cancelled && options_.cancelled()) return std::nullopt;
            if (!entry(fd, st, name, relative, depth, tree, content, state)) return std::nullopt;
        }
        std::optional<Sha256> c = content.finish(), s = state.finish();
        if (!c || !s) return std::nullopt;
        tree.content = *c;
        tree.state = *s;
        // `relative` is the buffer the whole pass shares, and the calling entry() cuts it back
        // next, so a callback that keeps the path must copy it.
        if (options_.folderDone) options_.folderDone(relative, tree);
        return tree;
    }

private:
    // Adds the entry `name` of the folder `fd` (status `parent`) to the folder's tree; false once cancelled.
    bool entry(int fd, const struct stat& parent, const std::string& name, std::string& relative, int depth,
               FolderTree& tree, TreeHasher& content, TreeHasher& state) {
        struct stat st {};
        // Hashed before the lookup, so that an entry which has vanished still leaves its name and
        // error in the state.
        state.text(name);
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed, or not to be looked at: either way not what a copy can match.
            tree.comparable = false;
            state.number(errno);
            return true;
        }
        identity(state, st);
        tree.newestNs = std::max(tree.newestNs, identityOf(st).modifiedNs);
        tree.newestChangeNs = std::max(tree.newestChangeNs, identityOf(st).changedNs);
        content.text(name);
        if (S_ISREG(st.st_mode)) return file(fd, name, st, tree, content, state);
        if (S_ISLNK(st.st_mode)) {
            // One byte more than the stated length shows a link that grew: for length 5 the buffer
            // holds 6, and a result of 6 may be cut short, so it counts as not comparable.
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t n = ::readlinkat(fd, name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size()) tree.comparable = false;
            target.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
            content.text("l"), content.text(target);
            return true;
        }
        // The outermost folder has depth 0, so a folder at depth 256 is still read, but the
        // folders inside it are not entered.
        if (!S_ISDIR(st.st_mode) || st.st_dev != parent.st_dev || depth >= kDeepestFolder) {
            tree.comparable = false;
            return true;
        }
        UniqueFd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat opened {};
        // The name may have been given to another folder between the lookup and the open; that one
        // is not entered, as the state already holds the first one's identity.
        if (sub.get() < 0 || ::fstat(sub.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
            tree.comparable = false;
            return true;
        }
        const std::size_t base = relative.size();
        relative += relative.empty() ? name : "/" + name;
        std::optional<FolderTree> inner = folder(sub.get(), opened, relative, depth + 1);
        // Cut back before the cancel check, so the buffer is restored on every path: at "a",
        // entering "b" makes "a/b", and this returns it to "a".
        relative.resize(base);
        if (!inner) return false;
        tree.newestNs = std::max(tree.newestNs, inner->newestNs);
        tree.newestChangeNs = std::max(tree.newestChangeNs, inner->newestChangeNs);
        tree.files += inner->files;
        tree.bytes += inner->bytes;
        tree.comparable = tree.comparable && inner->comparable;
        content.text("d"), content.digest(inner->content);
        state.digest(inner->state);
        return true;
    }

    bool file(int fd, const std::string& name, const struct stat& st, FolderTree& tree, TreeHasher& content,
              TreeHasher& state) {
        ++tree.files;
        tree.bytes += static_cast<std::int64_t>(st.st_size);
        content.text("f"), content.number(static_cast<std::int64_t>(st.st_size));
        // Without reading, `content` covers a file's name, kind and length only, so equal digests
        // do not show equal bytes.
        if (!options_.readContents) return true;
        std::optional<Sha256> digest = options_.knownDigest ? options_.knownDigest(st) : std::nullopt;
        if (!digest) {
            const FileKey key{st.st_dev, st.st_ino};
            DigestSeen seen;
            digest = digestAt(fd, name, {.expected = &key, .mustBeUnchanged = true}, &seen);
            // Read as another version than the one stated: the state must name what was read.
            if (digest && identityOf(seen.st) != identityOf(st)) identity(state, seen.st);
        }
        if (!digest) {
            tree.comparable = false;
            return true;
        }
        content.digest(*digest);
        return true;
    }

    const FolderTreeOptions& options_;
};

// The first entry below the open folder `fd` changed after `sinceNs`, entries before their folder.
std::optional<std::string> firstChangeIn(int fd, const struct stat& st, const std::string& relative, std::int64_t sinceNs,
                                         int depth) {
    auto quoted = [](const std::string& rel, bool folder) { return "“" + (rel.empty() ? std::string(".") : rel) + (folder && !rel.empty() ? "/" : "") + "”"; };
    std::optional<std::vector<std::string>> names = sortedNames(fd);
    for (const std::string& name : names ? *names : std::vector<std::string>{}) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat entry {};
        if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A folder on another file system or too deep is not entered; it falls through and is
        // judged by its own change time.
        if (S_ISDIR(entry.st_mode) && entry.st_dev == st.st_dev && depth < kDeepestFolder) {
            UniqueFd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (sub.get() >= 0)
                if (std::optional<std::string> found = firstChangeIn(sub.get(), entry, path, sinceNs, depth + 1)) return found;
            continue;
        }
        // Compares the change time because programs can set the modification time back. A change
        // exactly at `sinceNs` does not count.
        if (identityOf(entry).changedNs > sinceNs)
            return quoted(path, false) + (S_ISLNK(entry.st_mode) ? " is a symbolic link added or changed since the scan"
                                                                 : " was added, written or replaced since the scan");
    }
    // Checked after the entries, because adding a file also changes its folder, and naming the
    // file says more.
    if (identityOf(st).changedNs > sinceNs)
        return "in " + quoted(relative, true) + " an entry was added, removed or renamed since the scan";
    return std::nullopt;
}

}  // namespace

std::optional<FolderTree> readFolderTree(int parentFd, const std::string& name, const FolderTreeOptions& options) {
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // The status comes from the descriptor, so it describes the very folder that is listed, even
    // if the name is reused meanwhile.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    std::string relative;
    return TreePass(options).folder(fd.get(), st, relative, 0);
}

std::optional<std::string> firstChangeSince(int parentFd, const std::string& name, std::int64_t sinceNs) {
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    // The empty path stands for the folder itself, which messages show as “.”, and entries are
    // named relative to it.
    return firstChangeIn(fd.get(), st, "", sinceNs, 0);
}

}  // namespace velarin::scan
