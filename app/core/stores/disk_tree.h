#pragma once

#include <unordered_set>
#include <string>

#include "app/core/native/records.h"

namespace velarin::app {

// The analysed tree after a delete: the nodes whose paths were removed are gone, and every folder above
// them is smaller by their size and file count, so the map is right without measuring again. A folder
// left with nothing in it goes too, as the analysis never lists an empty folder. Paths not in the tree
// change nothing.
DiskNode withoutPaths(const DiskNode& root, const std::unordered_set<std::string>& removed);

}  // namespace velarin::app
