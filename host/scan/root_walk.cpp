/*
 * Walks the roots one after another, each with a fresh Walker, and adds up what the walks left
 * out. The callback given to the walker decides which folders to pass over, then hands the rest to
 * the caller's visitor with the index of the root. The roots' resolved paths and identities come
 * from RootSet::check.
 */
#include "host/scan/root_walk.h"

#include "host/scan/sizes.h"

namespace velarin::scan {

std::variant<RootWalkTotals, RootProblem> walkRoots(const RootSet& roots, const std::string& home,
                                                    OperationContext& context, const RootWalkOptions& options,
                                                    const RootVisitor& visit) {
    RootWalkTotals totals;
    for (std::size_t r = 0; r < roots.roots().size(); ++r) {
        // The first root is walked without this test, so its failure to open is reported even when
        // the scan is already cancelled.
        if (r > 0 && context.isCancelled()) {  // the walk polls for itself
            totals.cancelled = true;
            break;
        }
        const RootSet::Root& root = roots.roots()[r];
        const bool rootIsHome = root.asGiven == home;
        Walker::Options walk{.skipHidden = options.skipHidden,
                             .skipPackageDescendants = true,
                             .exclude = options.exclude,
                             .cancelled = [&context] { return context.isCancelled(); },
                             .threads = options.threads,
                             .rootData = options.rootData ? options.rootData(root) : nullptr};
        if (options.unreadable) walk.unreadable = [&options](const std::string&, int, void* data) { options.unreadable(data); };
        if (options.excluded) walk.leftOut = options.excluded;
        auto passOver = [](WalkEntry&) { return Walker::Step::SkipChildren; };
        Walker walker(std::move(walk));
        const bool walked = walker.walk(root.path, [&](WalkEntry& entry) {
            if (entry.type() == EntryType::Directory) {
                std::string_view name = entry.name();
                // Depth 1 means the root's own entries. enterLibrary does not lift this test, only
                // the one below.
                if (rootIsHome && entry.depth() == 1 && name == "Library") return passOver(entry);
                if ((!options.enterLibrary || name != "Library") && skippedDirNames().contains(name))
                    return passOver(entry);
                // With roots /a and /a/b, the walk of /a (index 0) passes over b, whose entries
                // arrive later with index 1. The attributes may cost a system call per folder, so
                // a single root does without them.
                if (roots.nested())
                    if (const struct stat* st = entry.stat(); st != nullptr && roots.isOtherRoot(*st, r))
                        return passOver(entry);  // walked as a root of its own
            }
            return visit(entry, r);
        });
        // Opened a moment ago: gone or locked since, it is what cannot be walked.
        if (!walked) return RootProblem{root.asGiven, walker.rootError()};
        totals.cancelled = walker.wasCancelled();
        totals.hiddenSkipped += walker.hiddenFoldersSkipped();
        totals.excluded += walker.excluded();
        totals.unreadable.merge(walker.unreadable());
        if (totals.cancelled) break;
    }
    return totals;
}

}  // namespace velarin::scan
