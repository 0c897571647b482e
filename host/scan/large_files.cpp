/*
 * Finds the largest regular files under one or more roots. Each walker thread filters the files it
 * meets and puts the qualifying ones into a buffer of its own, which is cut back whenever it grows
 * too long. Once the walk has returned, the buffers are merged, sorted and cut again to make the
 * answer. A problem with a root, found by the check beforehand or by the walk itself, is answered
 * as a root error instead of a list.
 */
#include "host/scan/large_files.h"

#include <algorithm>
#include <atomic>
#include <variant>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/scan/scan_report.h"
#include "host/scan/root_walk.h"
#include "host/scan/scan_roots.h"
#include "host/scan/sizes.h"
#include "host/scan/shared_count.h"
#include "host/scan/walker.h"
#include "protocol/file_types.h"

namespace velarin::scan {
namespace {

constexpr std::size_t kItemCap = 400;
constexpr std::int64_t kProgressEvery = 500;

struct Candidate {
    std::int64_t size;
    std::int64_t onDisk;
    std::size_t root;  // which of the roots' walks met it
    WalkOrder order;
    std::string path;
    std::string name;
    std::int64_t modified;
    FileIdentity identity;  // what a deletion checks the path still is
};

// Largest first; equal sizes in the order a one-thread walk meets them. A total order, so the first
// 400 are the same whichever thread found what.
bool before(const Candidate& a, const Candidate& b) {
    if (a.size != b.size) return a.size > b.size;
    if (a.root != b.root) return a.root < b.root;
    return a.order < b.order;
}

// Keeps the best `kItemCap` of what one thread found, so memory stays small with a low threshold.
struct alignas(64) Kept {
    // In no particular order, and up to 1599 long between trims.
    std::vector<Candidate> items;
    // Counts what trim() drops too, so the sum over the threads is the number that qualified
    // before any cut.
    std::int64_t matched = 0;
    void add(Candidate c) {
        ++matched;
        items.push_back(std::move(c));
        // Waiting for 1600 items spreads the cost of one selection over the 1200 additions since
        // the last one.
        if (items.size() >= 4 * kItemCap) trim();
    }
    void trim() {
        // With fewer than 400 items, the middle iterator below would lie past the end.
        if (items.size() <= kItemCap) return;
        // Moves the best 400 to the front without sorting them. An item that 400 others in its own
        // buffer beat cannot be among the best 400 overall, so dropping it here never changes the
        // answer.
        std::nth_element(items.begin(), items.begin() + kItemCap, items.end(), before);
        items.resize(kItemCap);
    }
};

}  // namespace

std::string pathExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives nothing, "a.tar.GZ"
    // gives "gz", and "name." gives an empty string too.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

protocol::ScanLargeFilesAnswer scanLargeFiles(const std::string& root, std::int64_t minSize, const std::string& home,
                                              OperationContext& context, bool includeHidden, std::string_view type,
                                              std::shared_ptr<const Exclusions> exclude) {
    return scanLargeFiles(std::vector<std::string>{root}, minSize, home, context, includeHidden, type, std::move(exclude));
}

protocol::ScanLargeFilesAnswer scanLargeFiles(const std::vector<std::string>& given, std::int64_t minSize,
                                              const std::string& home, OperationContext& context, bool includeHidden,
                                              std::string_view type, std::shared_ptr<const Exclusions> exclude) {
    std::variant<RootSet, RootProblem> checked = RootSet::check(given);
    if (const auto* problem = std::get_if<RootProblem>(&checked)) return rootError(problem->root, problem->error);
    const RootSet& roots = std::get<RootSet>(checked);
    const int threads = Walker::defaultThreads();
    // One slot per worker, indexed by entry.worker(), so adding needs no lock. The walk must be
    // given the same thread count.
    std::vector<Kept> kept(static_cast<std::size_t>(threads));
    SharedCount counted(threads, kProgressEvery);
    std::variant<RootWalkTotals, RootProblem> walked =
        walkRoots(roots, home, context, {.skipHidden = !includeHidden, .enterLibrary = true, .exclude = exclude, .threads = threads},
                  [&](WalkEntry& entry, std::size_t r) {
                      if (entry.type() != EntryType::File) return Walker::Step::Continue;
                      const struct stat* st = entry.stat();
                      // A file whose attributes cannot be had is neither counted nor listed.
                      if (st == nullptr || !S_ISREG(st->st_mode)) return Walker::Step::Continue;
                      const auto size = static_cast<std::int64_t>(st->st_size);
                      // Counted before the size and type tests, so "scanned" includes files that
                      // do not qualify.
                      if (std::int64_t passed = counted.add(entry.worker(), size))
                          context.progress("large", entry.path(), passed, counted.bytes(), false);
                      // The length decides, not the space on disk, so a sparse file can qualify
                      // while taking up little. Testing it first spares small files the extension
                      // lookup.
                      if (size >= minSize && (type.empty() || protocol::fileTypeOf(pathExtension(entry.name())) == type))
                          kept[static_cast<std::size_t>(entry.worker())].add(
                              {size, allocatedBytes(*st), r, entry.order(), entry.path(), std::string(entry.name()),
                               modificationTime(*st), identityOf(*st)});
                      return Walker::Step::Continue;
                  });
    if (const auto* problem = std::get_if<RootProblem>(&walked)) return rootError(problem->root, problem->error);
    RootWalkTotals& totals = std::get<RootWalkTotals>(walked);
    counted.finish();

    std::vector<Candidate> all;
    std::int64_t matched = 0;
    for (Kept& k : kept) {
        // With 8 threads this gathers at most 8 × 1599 = 12792 candidates, however many files
        // matched.
        std::move(k.items.begin(), k.items.end(), std::back_inserter(all));
        matched += k.matched;
    }
    std::sort(all.begin(), all.end(), before);
    if (all.size() > kItemCap) all.resize(kItemCap);

    protocol::LargeFiles found;
    found.items.reserve(all.size());
    for (Candidate& c : all) {
        protocol::FileItem item;
        // Must come before the name is moved out below.
        item.ext = pathExtension(c.name);
        item.path = std::move(c.path);
        item.name = std::move(c.name);
        item.size = c.size;
        item.onDisk = c.onDisk;
        item.modified = c.modified;
        item.device = c.identity.device;
        item.inode = c.identity.inode;
        item.changedNs = c.identity.changedNs;
        item.modifiedNs = c.identity.modifiedNs;
        item.hasIdentity = true;
        item.keys = protocol::FileItem::kExt | protocol::FileItem::kModified | protocol::FileItem::kDevice |
                    protocol::FileItem::kTimes;
        found.items.push_back(std::move(item));
    }
    context.progress("large", "", counted.files(), counted.bytes(), true);
    found.scanned = counted.files();
    // May exceed the number of items: 1000 matches give 1000 here and 400 items.
    found.matched = matched;
    found.hiddenSkipped = totals.hiddenSkipped;
    found.excluded = totals.excluded;
    found.unreadable = unreadableOf(totals.unreadable);
    // A cancel is no error here: the items found so far are still answered, and larger files may
    // be absent from them.
    found.cancelled = context.isCancelled();
    return found;
}

}  // namespace velarin::scan
