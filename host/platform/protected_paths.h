#pragma once

#include <set>
#include <string>
#include <string_view>

namespace velarin::platform {

// The folders the program never deletes: the file-system root, the system's own folders of the current
// profile (also inside the system root), the temporary folder, every user's home folder and the home
// folder's standard folders. Their contents may go; the folders stay. Read once, when made, from the
// environment and the account table, so that one deletion asks the system only once.
class ProtectedPaths {
public:
    // `guardTemporary` false leaves the temporary folder out: for checking where $TMPDIR points.
    explicit ProtectedPaths(bool guardTemporary = true);
    // `path` is resolved: absolute, no ".", "..", doubled or trailing slashes, no link in it.
    bool contains(std::string_view path) const;

private:
    std::set<std::string, std::less<>> guarded_;
};

}  // namespace velarin::platform
