#pragma once

#include <unordered_set>
#include <string>

#include "app/core/native/records.h"

namespace velarin::app {

// The analysed tree after a delete: the nodes whose paths were removed are gone, and every folder above
// them is smaller by their size and file count, so the map is right without measuring again. Paths not
// in the tree change nothing.
DiskNode withoutPaths(const DiskNode& root, const std::unordered_set<std::string>& removed);

}  // namespace velarin::app
