#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "host/core/operation_context.h"
#include "host/scan/exclusions.h"
#include "host/scan/scan_roots.h"
#include "host/scan/walker.h"

namespace velarin::scan {

// The rules the file scans (large files, duplicates) walk their roots by.
struct RootWalkOptions {
    bool skipHidden = true;
    bool enterLibrary = false;  // enter "Library" folders, but for the home folder's own
    std::shared_ptr<const Exclusions> exclude;  // neither visited nor entered
    int threads = 1;
    // The folderData() of each root's own entries; none: null.
    std::function<void*(const RootSet::Root& root)> rootData;
    // Told of a folder below a root that cannot be opened or listed, with the data its entries would get.
    std::function<void(void* data)> unreadable;
    // Told, with the folder's data, when the user's exclusions leave an entry of a folder out. From any
    // walking thread; may be called concurrently.
    std::function<void(void* data)> excluded;
};

// What the walks of all roots together met beside the visits.
struct RootWalkTotals {
    std::int64_t excluded = 0;       // entries left out by the user's exclusions
    std::int64_t hiddenSkipped = 0;  // hidden folders not entered
    Unreadable unreadable;
    bool cancelled = false;
};

// Walks every root of `roots` in turn, with `options.threads` threads each, stopping between roots once
// the context is cancelled. The visitor sees every regular file and every other entry, and every folder the
// rules let it enter (packages, the usual tool folders, the home folder's "Library" and a root nested in
// another root are passed over, their contents not visited); it is called concurrently, with the index of
// the root being walked. A root that cannot be opened now (it could a moment ago): its problem.
using RootVisitor = std::function<Walker::Step(WalkEntry& entry, std::size_t root)>;
std::variant<RootWalkTotals, RootProblem> walkRoots(const RootSet& roots, const std::string& home,
                                                    OperationContext& context, const RootWalkOptions& options,
                                                    const RootVisitor& visit);

}  // namespace velarin::scan
