#pragma once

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

}  // namespace velarin::platform
