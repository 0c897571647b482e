#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velarin::platform {

// The names in a folder, in the order the file system lists them, hidden ones included ("." and ".."
// left out); nothing when it cannot be listed. A link given as the folder is followed, as listing a path
// does.
std::optional<std::vector<std::string>> namesIn(const std::string& folder);

}  // namespace velarin::platform
