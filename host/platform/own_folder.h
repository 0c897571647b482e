#pragma once

#include <optional>
#include <string>
#include <variant>

#include "host/core/unique_fd.h"

namespace velarin::platform {

// A folder of the user's own (the autostart folder), opened once. A link at its last component is
// followed only to a folder the user owns inside the home folder (a dotfiles layout), resolved once.
// Everything after works inside that opened folder on plain entry names: an entry that is a link is
// replaced or removed as a link, never written or deleted through.
class OwnFolder {
public:
    // `parent` + "/" + `name`; the parent is taken as it is (the user's configuration folder may be
    // anywhere), created with the folder itself when `create`. The answer is the reason when the folder
    // is not a folder, cannot be opened, or is a link to anything but a folder of the user's own strictly
    // inside `home`.
    static std::variant<OwnFolder, std::string> open(const std::string& parent, const std::string& name, bool create,
                                                     const std::string& home);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

    // The entry's bytes when it is a small regular file; with `throughLink`, a link is read as the file
    // it points at (the same checks apply to that).
    std::optional<std::string> read(const std::string& entry, std::size_t maxBytes, bool throughLink) const;
    // True when the entry is there (a dangling link counts).
    bool has(const std::string& entry) const;

    // Puts `bytes` in place of the entry in one step (a new file renamed over it, so a link there is
    // replaced, its target untouched). When the folder takes no new file but the entry is a regular file
    // the user may write, that file is rewritten instead. False with the reason in `error` otherwise.
    bool write(const std::string& entry, const std::string& bytes, std::string& error) const;
    // Removes the entry (a link as a link); never a folder.
    bool remove(const std::string& entry, std::string& error) const;

private:
    OwnFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    bool rewriteInPlace(const std::string& entry, const std::string& bytes) const;

    UniqueFd fd_;
    std::string path_;
};

// A plain entry name: not empty, no "/", not "." or "..", no NUL.
bool isPlainEntryName(const std::string& name);

}  // namespace velarin::platform
