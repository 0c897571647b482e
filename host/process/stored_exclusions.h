#pragma once

#include <string>
#include <vector>

namespace velarin {

// The exclusions saved in the app's settings (the list the Settings screen edits), as stored. The host
// reads them itself before it deletes or replaces anything, whatever a caller sends.
std::vector<std::string> storedExclusions();

}  // namespace velarin
