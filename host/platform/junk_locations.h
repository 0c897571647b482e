#pragma once

#include <set>
#include <string>
#include <vector>

namespace velarin::platform {

// One category of reclaimable data: the places it covers, in order, and whether each child of a
// root folder is an item of its own (else each root is one item as a whole).
struct JunkCategory {
    std::string id;
    std::vector<std::string> roots;
    bool listChildren = false;
};

// Where the junk scan looks on this platform.
struct JunkLocations {
    std::vector<JunkCategory> categories;  // in display order; "localization" has no roots
    std::vector<std::string> applicationFolders;  // searched for other-language resources
    std::set<std::string, std::less<>> sparedLanguages;
};

// The table of the current profile for the user whose home folder is `home` and whose temporary
// folder is `tmp`. Fixed system paths lie inside the system root.
JunkLocations junkLocations(const std::string& home, const std::string& tmp);

}  // namespace velarin::platform
