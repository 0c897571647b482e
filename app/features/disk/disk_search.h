#pragma once

#include <QString>

#include <vector>

#include "app/core/native/records.h"

namespace velarin::app {

// The nodes of the analysed tree whose names hold `query` (any case), each as the chain of nodes from
// the root down to it; nearer the root first, and larger first at each level, as the tree lists them.
// The root itself and the remainder nodes are never found; at most `limit` of them.
std::vector<std::vector<const DiskNode*>> findInTree(const DiskNode& root, const QString& query, std::size_t limit = 1000);

// The chain of nodes from `root` down to the node of `path`; empty when the tree has no such node.
std::vector<const DiskNode*> chainTo(const DiskNode& root, const std::string& path);

}  // namespace velarin::app
