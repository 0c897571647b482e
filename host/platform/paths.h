#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace velarin::platform {

// The last component of `path`, ignoring trailing slashes; "/" for a path of slashes only.
inline std::string lastPathComponent(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? std::string() : std::string("/");
    std::size_t slash = path.rfind('/', end);
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(start, end + 1 - start));
}

// `path` with every symbolic link, "." and ".." resolved (realpath), or `path` as given when it cannot be
// resolved. A scan resolves its root once, so that no path it reports has a link in its parent chain.
inline std::string resolvedPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

}  // namespace velarin::platform
