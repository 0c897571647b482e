#pragma once

#include <string>

namespace velarin::store {

// Where the saved analyses live: $XDG_STATE_HOME/velarin when that is an absolute path, else
// `home`/.local/state/velarin.
std::string stateFolder(const std::string& home);
// Where the duplicates' digests live: $XDG_CACHE_HOME/velarin, else `home`/.cache/velarin.
std::string cacheFolder(const std::string& home);

}  // namespace velarin::store
