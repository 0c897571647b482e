/*
 * Turns a finished duplicate search into a compact report and provides the entry points that run
 * one. The finder's sorted positions are cut into groups of equal digests, copies already covered
 * by a folder group are dropped, and the rest is flattened into arrays that refer to one another
 * by index. Roots are checked before a finder is built, and a root problem travels back in the
 * result's other alternative. The channel's variants wrap the same result for encoding.
 */
#include "host/scan/duplicates.h"

#include <algorithm>

#include "host/scan/duplicate_finder.h"
#include "host/scan/scan_report.h"

namespace velarin::scan {

// Folder paths lie back to back, so a folder begins where the one before it ends: with "/a/" and
// "/a/b/" the ends are 3 and 8, and folder 1 is the five characters from 3. The view points into
// `folderPaths` and holds only while that string is unchanged.
std::string_view DuplicateReport::folderOf(const Copy& c) const {
    const std::uint64_t start = c.folder == 0 ? 0 : folderEnds[c.folder - 1];
    return std::string_view(folderPaths).substr(start, folderEnds[c.folder] - start);
}

std::string DuplicateReport::pathOf(const Copy& c) const {
    std::string path(folderOf(c));
    // The folder part already ends in "/", so the name is joined without a separator.
    path += nameOf(c);
    return path;
}

std::string DuplicateReport::pathOf(const AlikeFolder& f) const {
    const std::uint64_t start = f.folder == 0 ? 0 : folderEnds[f.folder - 1];
    std::string path = folderPaths.substr(start, folderEnds[f.folder] - start);
    if (path.size() > 1) path.pop_back();
    return path;
}

// Rounds down, also before the epoch, where plain division would round towards zero: -1 ns gives 0
// - 1 = -1, while exactly -1'000'000'000 ns has no remainder and stays -1.
std::int64_t DuplicateReport::seconds(std::int64_t ns) {
    constexpr std::int64_t kBillion = 1'000'000'000;
    return ns / kBillion - (ns % kBillion < 0 ? 1 : 0);
}

// Relies on equal digests being neighbours in `order_` within a bucket. The results hold positions
// in `order_`, and `sharing` is filled in step with them, so `order_` must not be rearranged until
// the report is written.
std::vector<DuplicateFinder::Found> DuplicateFinder::groupsFound(std::vector<std::pair<std::size_t, std::uint32_t>>& sharing) {
    auto mapOf = [this](std::uint32_t m) -> const std::vector<DataExtent>* {
        auto it = sharedMaps_.find(m);
        // Mapped as the copy that was read, or it says nothing.
        return it != sharedMaps_.end() && it->second.first == seen_[m].changedNs ? &it->second.second : nullptr;
    };
    std::vector<Found> found;
    for (std::size_t b = 0; b < buckets_.size(); ++b) {
        const Bucket& bucket = *buckets_[b];
        for (std::size_t g = bucket.begin; g < bucket.end;) {
            std::size_t ge = g + 1;
            const std::uint32_t m = order_[g];
            // Without a full digest there is nothing to compare, so such a file stays a run of one
            // and is not reported.
            if (known_[m] & kFull)
                while (ge < bucket.end && !runStart_[ge] && (known_[order_[ge]] & kFull) &&
                       digest_[order_[ge]] == digest_[m])
                    ++ge;
            // Kept before `ge` may shrink below: the next round must start after the whole run, or
            // the copies moved to its back would be taken for a new group.
            const std::size_t runEnd = ge;
            // The copies in a folder of a folder group are not listed again.
            if (ge - g > 1 && !folderGroups_.empty())
                ge = g + static_cast<std::size_t>(
                             std::stable_partition(order_.begin() + static_cast<std::ptrdiff_t>(g),
                                                   order_.begin() + static_cast<std::ptrdiff_t>(ge),
                                                   [this](std::uint32_t k) { return !inAlikeFolder(all_[k]); }) -
                             (order_.begin() + static_cast<std::ptrdiff_t>(g)));
            // Asked again because dropping copies can leave a single one: a run of three with two
            // in grouped folders is no longer a group.
            if (ge - g > 1) {
                Found f{0, b, g, static_cast<std::uint32_t>(ge - g), sharing.size(), 0};
                // Per copy that shares all its data with an earlier one of its group: its position in
                // `order_`, the other's position in the group.
                if (!sharedMaps_.empty())
                    for (std::size_t k = g + 1; k < ge; ++k) {
                        const std::vector<DataExtent>* map = mapOf(order_[k]);
                        if (map == nullptr) continue;
                        for (std::size_t j = g; j < k; ++j)
                            if (const std::vector<DataExtent>* earlier = mapOf(order_[j]); earlier != nullptr && *earlier == *map) {
                                sharing.emplace_back(k, static_cast<std::uint32_t>(j - g));
                                ++f.shared;
                                // One match is enough; going on would count the same copy twice in
                                // `shared`.
                                break;
                            }
                    }
                // The first copy has no earlier one to share with, so `shared` is at most count -
                // 1 and the waste cannot go below zero. Four copies of 10 bytes, one of them
                // shared, waste 10 * (4 - 1 - 1) = 20.
                f.wasted = bucket.size * static_cast<std::int64_t>(f.count - 1 - f.shared);
                found.push_back(f);
            }
            g = runEnd;
        }
    }
    // In bucket order, then by waste (stable).
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.wasted > b.wasted; });
    return found;
}

// Meant to be called once, at the end: it moves the catalog and the unreadable entries out of the
// finder. The groups must be found first, since writing the folder groups clears what tells which
// copies lie in them.
DuplicateReport DuplicateFinder::report() {
    std::vector<std::pair<std::size_t, std::uint32_t>> sharing;
    const std::vector<Found> found = groupsFound(sharing);
    DuplicateReport report;
    report.groups.reserve(found.size());
    std::size_t copies = 0, nameBytes = 0;
    for (const Found& f : found)
        for (std::size_t k = f.begin; k < f.begin + f.count; ++k) {
            // One more byte for the NUL after each name.
            nameBytes += nameOf(all_[order_[k]]).size() + 1;
            ++copies;
        }
    report.copies.reserve(copies);
    report.names.reserve(nameBytes);
    std::int64_t wasted = 0;  // again, without the data copies already share
    for (const Found& f : found) {
        const Bucket& bucket = *buckets_[f.bucket];
        // Taken before the group's copies are appended, so the current size is the index of its
        // first copy.
        report.groups.push_back({bucket.size, digest_[order_[f.begin]], report.copies.size(), f.count, f.shared});
        wasted += f.wasted;
        // Turns positions in `order_` into indexes in `copies`: with 7 copies written and a group
        // beginning at 40, position 42 becomes 7 + 2 = 9.
        for (std::size_t s = f.sharing; s < f.sharing + f.shared; ++s)
            report.sharing.push_back({report.copies.size() + (sharing[s].first - f.begin), sharing[s].second});
        for (std::size_t k = f.begin; k < f.begin + f.count; ++k) {
            const std::uint32_t m = order_[k];
            const Candidate& c = all_[m];
            // The size of `names` before the append is this name's offset.
            report.copies.push_back({report.names.size(), c.folder, c.device, c.inode, seen_[m].changedNs, seen_[m].modifiedNs});
            report.names += nameOf(c);
            report.names += '\0';
        }
    }
    // Has to run before the catalog's paths are moved out below, as it sorts each group's folders
    // by path.
    writeFolderGroups(report);
    for (const DuplicateReport::FolderGroup& g : report.folderGroups) wasted += g.wasted();
    report.folderPaths = std::move(catalog_.folderPaths);
    report.folderEnds = std::move(catalog_.folderEnds);
    report.devices = std::move(catalog_.devices);
    report.scanned = scanned_.load();
    report.wasted = wasted;
    report.excluded = excluded_;
    report.unreadable = std::move(unreadable_);
    context_.progress("dupes", "", report.scanned, wasted, true);
    report.cancelled = context_.isCancelled();
    return report;
}

std::variant<DuplicateReport, int> findDuplicates(const std::string& root, std::int64_t minSize,
                                                  const std::string& home, OperationContext& context,
                                                  std::shared_ptr<const Exclusions> exclude) {
    std::variant<DuplicateReport, RootProblem> found =
        findDuplicates(std::vector<std::string>{root}, minSize, home, context, std::move(exclude));
    if (const auto* problem = std::get_if<RootProblem>(&found)) return problem->error;
    return std::move(std::get<DuplicateReport>(found));
}

std::variant<DuplicateReport, RootProblem> findDuplicates(const std::vector<std::string>& given, std::int64_t minSize,
                                                          const std::string& home, OperationContext& context,
                                                          std::shared_ptr<const Exclusions> exclude) {
    std::variant<RootSet, RootProblem> checked = RootSet::check(given);
    // Returned before a finder exists, so a bad root starts no walk.
    if (auto* problem = std::get_if<RootProblem>(&checked)) return std::move(*problem);
    DuplicateFinder finder(std::get<RootSet>(checked), minSize, home, context, std::move(exclude));
    return finder.run();
}

protocol::CompactDuplicates scanDuplicates(const std::string& root, std::int64_t minSize, const std::string& home,
                                           OperationContext& context, std::shared_ptr<const Exclusions> exclude) {
    return scanDuplicates(std::vector<std::string>{root}, minSize, home, context, std::move(exclude));
}

protocol::CompactDuplicates scanDuplicates(const std::vector<std::string>& roots, std::int64_t minSize,
                                           const std::string& home, OperationContext& context,
                                           std::shared_ptr<const Exclusions> exclude) {
    std::variant<DuplicateReport, RootProblem> found = findDuplicates(roots, minSize, home, context, std::move(exclude));
    if (const auto* problem = std::get_if<RootProblem>(&found)) return rootError(problem->root, problem->error);
    // The report is moved into shared ownership, so it can outlive this call until it is encoded.
    return protocol::Compact<protocol::Duplicates>(
        std::make_shared<const DuplicateReport>(std::move(std::get<DuplicateReport>(found))), &duplicatesAnswer);
}

}  // namespace velarin::scan
