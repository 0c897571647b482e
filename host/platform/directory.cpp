/*
 * Lists a folder's entries into an owned vector, so that a folder that cannot be opened (no value)
 * stays distinct from an empty one (no names).
 */
#include "host/platform/directory.h"

#include <dirent.h>

#include <string_view>

namespace velarin::platform {

std::optional<std::vector<std::string>> namesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace velarin::platform
