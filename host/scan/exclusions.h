#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velarin::scan {

// What the user asked every scan to leave out, as users write it: a name pattern ("node_modules",
// "*.iso"; `*`, `?` and `[…]` as the shell has them) leaves out every file or folder so named, anywhere;
// an absolute path ("/home/me/VMs", patterns allowed in its names) leaves out that one item. A folder left
// out is not entered. Matching is exact in case, as the file names are.
class Exclusions {
public:
    // The patterns checked, or the first one's fault in words: an empty pattern, a NUL, "/" alone, a
    // relative path (a "/" inside a pattern that does not start with one) or a ".." component. Trailing
    // slashes are dropped, doubled slashes and "." components too. An absolute path is also resolved as
    // folders to scan are: the part of it that exists, without links, is left out under that path as well,
    // and the item it names by its device and inode, however it is reached (a link, a bind mount).
    static std::variant<Exclusions, std::string> parse(const std::vector<std::string>& patterns);

    // Whether the entry `name`, found at `path` (its folder's path, "/", the name), is left out.
    bool excludes(std::string_view path, std::string_view name) const;
    // Whether the item of status `st` is one an absolute path left out, reached by whatever path.
    bool excludesItem(const struct stat& st) const;
    bool hasItems() const { return !items_.empty(); }
    // Whether the item at the absolute `path` is left out, itself or by a folder above it: for scans
    // that look at items by path rather than walking down to them.
    bool covers(std::string_view path) const;
    bool empty() const { return names_.empty() && paths_.empty(); }

private:
    std::vector<std::string> names_;
    std::vector<std::string> paths_;
    std::vector<std::pair<std::int64_t, std::int64_t>> items_;  // device and inode
};

}  // namespace velarin::scan
