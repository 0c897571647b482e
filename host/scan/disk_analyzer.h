#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "wire/value.h"

namespace velarin::scan {

// One folder level of the disk-usage tree and the regular files counted beneath it.
struct Node {
    std::string name;
    std::int64_t size = 0;   // bytes of every regular file beneath
    std::int64_t files = 0;  // regular files beneath
    bool isDir = true;
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;  // folders
    // Files directly at this level: leaves need no lookup and no node of their own, which keeps a
    // tree with many files near the top small and quick to build.
    struct File {
        std::string name;
        std::int64_t size;
    };
    std::vector<File> leaves;

    // While walking: what was counted at this level itself, from any thread. Folded into `size` and
    // `files` once the walk is over.
    std::atomic<std::int64_t> ownSize{0};
    std::atomic<std::int64_t> ownFiles{0};
};

// The node map of `node`, whose absolute path is `path`: children largest first, at most `limit` of
// them at every level, the rest folded into one trailing "…" node. Children without files are left out.
wire::Value dict(const Node& node, const std::string& path, int limit);

// Walks `root` once and answers its usage tree, `depth` levels deep, as the node map of the root with
// "cancelled" and "scanned"; the bare root map when `root` cannot be walked. Reports progress as "disk".
wire::Value analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context);

}  // namespace velarin::scan
