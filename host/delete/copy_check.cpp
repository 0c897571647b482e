/*
 * Decides whether a file is still the one a scan recorded, and reads or rewrites the extended
 * attributes of an open file. The comparison works on a stat result and the scan's record, and
 * answers with the first difference it meets. Attribute reads share one helper that asks for a
 * length and then fetches; the writer reads what is present first, so that it changes only what
 * differs.
 */
#include "host/delete/copy_check.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "host/scan/walker.h"

namespace velarin::deletion {

std::optional<std::string> differenceFromScan(const struct stat& st, const ScannedFile& scanned) {
    if (!S_ISREG(st.st_mode)) return "it is no longer a regular file";
    const FileIdentity now = identityOf(st);
    if (now.device != scanned.identity->device || now.inode != scanned.identity->inode) return "it is another file now";
    if (st.st_size != scanned.size) return "its size differs";
    if (now.modifiedNs != scanned.identity->modifiedNs || scan::modificationTime(st) != scanned.modified)
        return "its modification time differs";
    // A modification time put back (touch -r, a restore) does not put back the change time.
    if (now.changedNs != scanned.identity->changedNs) return "its status-change time differs";
    return std::nullopt;
}

namespace {

// Reads through `get` (which answers a length, or -1 with errno) into a buffer that grows when the value
// grew between asking its length and reading it.
template <class Get>
std::optional<std::string> sizedRead(Get get) {
    // Only ERANGE, a value that outgrew its buffer, leads to another attempt; after four of them
    // the caller gets nothing, with errno at ERANGE.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = get(nullptr, 0);
        if (length < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(length), '\0');
        // With size 0 the call would only ask for the length again, so an empty value counts as
        // read.
        const ssize_t got = length == 0 ? 0 : get(value.data(), value.size());
        if (got >= 0) {
            // The value may also have shrunk: 10 bytes announced and 6 read must leave 6, without
            // trailing zeros.
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    errno = ERANGE;
    return std::nullopt;
}

bool noAttributesHere(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

std::optional<Attributes> attributesOf(int fd) {
    std::optional<std::string> names = sizedRead([fd](char* into, std::size_t size) { return ::flistxattr(fd, into, size); });
    if (!names) {
        if (noAttributesHere(errno)) return Attributes{};
        return std::nullopt;
    }
    Attributes out;
    // The list holds names back to back, each ended by a NUL: for "user.a" and "user.b", 14 bytes,
    // `at` goes 0, 7, 14.
    for (std::size_t at = 0; at < names->size();) {
        const std::string name(names->c_str() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        std::optional<std::string> value = sizedRead(
            [fd, &name](char* into, std::size_t size) { return ::fgetxattr(fd, name.c_str(), into, size); });
        if (!value) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return std::nullopt;
        }
        out.emplace(name, std::move(*value));
    }
    return out;
}

std::optional<std::string> setAttributes(int fd, const Attributes& wanted) {
    std::optional<Attributes> present = attributesOf(fd);
    if (!present) return std::string("its extended attributes could not be read: ") + std::strerror(errno);
    for (const auto& [name, value] : *present)
        if (!wanted.contains(name) && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
            return "its extended attribute " + name + " could not be removed: " + std::strerror(errno);
    for (const auto& [name, value] : wanted) {
        // An attribute already equal is not written again, so one the caller has no right to set
        // fails nothing when it is right as it stands.
        if (auto it = present->find(name); it != present->end() && it->second == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return (name == "system.posix_acl_access" ? std::string("its access list")
                                                      : "its extended attribute " + name) +
                   " could not be kept: " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace velarin::deletion
