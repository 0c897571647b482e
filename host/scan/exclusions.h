#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velarin::scan {

// What the user asked every scan to leave out, as users write it: a name pattern ("node_modules",
// "*.iso"; `*`, `?` and `[…]` as the shell has them) leaves out every file or folder so named, anywhere;
// an absolute path ("/home/me/VMs", patterns allowed in its names) leaves out that one item. A folder left
// out is not entered. Matching is exact in case, as the file names are.
class Exclusions {
public:
    // The patterns checked, or the first one's fault in words: an empty pattern, a NUL, "/" alone, or a
    // relative path (a "/" inside a pattern that does not start with one). Trailing slashes are dropped.
    static std::variant<Exclusions, std::string> parse(const std::vector<std::string>& patterns);

    // Whether the entry `name`, found at `path` (its folder's path, "/", the name), is left out.
    bool excludes(std::string_view path, std::string_view name) const;
    // Whether the item at the absolute `path` is left out, itself or by a folder above it: for scans
    // that look at items by path rather than walking down to them.
    bool covers(std::string_view path) const;
    bool empty() const { return names_.empty() && paths_.empty(); }

private:
    std::vector<std::string> names_;
    std::vector<std::string> paths_;
};

}  // namespace velarin::scan
