/*
 * Narrows the walked files down to groups of equal content, reading as little of them as it can.
 * Each walking thread appends candidates to its own slot; these are joined into one flat array,
 * sorted by size and cut into buckets. From then on a candidate's index in that array ties
 * together its digest, state and status, and order_ is rearranged within each bucket while the
 * candidates stay put. The stages depend on the order run() gives them, since each indexes what an
 * earlier one laid out. A cancel cuts the reading short, and the buckets are then finished from
 * what was hashed.
 */
#include "host/scan/duplicate_finder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include "host/core/scanned_file.h"
#include "host/scan/root_walk.h"

namespace velarin::scan {
namespace {

// Also the line between one read and two: a file no longer than this can be fully digested by its
// first read and then needs no whole-file job.
constexpr std::int64_t kFirstBlockBytes = 65536;
// Counted in files scanned, not files kept: when the 500th file is below the minimum size, that
// report is skipped.
constexpr std::int64_t kDupesProgressEvery = 500;

// Runs job(i) for every i below n on up to `threads` threads, each index once, taken in rising order so
// that the two copies of a pair are usually read at the same time.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t)>& job) {
    // fetch_add hands each index to one thread. Every thread draws one index past the end before
    // it stops, which the i < n test discards.
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) job(i);
    };
    // The calling thread works too, so at most min(threads, n) - 1 helpers start: 8 threads and 3
    // jobs make 2 helpers, and 0 or 1 job makes none.
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < n; ++t) helpers.emplace_back(run);
    run();
    // The helpers use next and job by reference, so they must end before this returns. Joining
    // also makes their writes visible to the caller's next stage.
    for (std::thread& helper : helpers) helper.join();
}

// Plain byte order of `a1 + a2` against `b1 + b2`, without joining them (what std::string's < gives).
int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
    const std::size_t common = std::min(a1.size(), b1.size());
    if (int c = std::memcmp(a1.data(), b1.data(), common); c != 0) return c;
    if (a1.size() == b1.size()) return a2.compare(b2);
    // One folder continues where the other's name begins.
    a1.remove_prefix(common);
    b1.remove_prefix(common);
    // Example: "a/" + "b.txt" against "a/b/" + "c" shares "a/", leaving "" + "b.txt" against "b/"
    // + "c". The 'b's match, then '.' sorts before '/', so the result is -1.
    const std::size_t la = a1.size() + a2.size();
    const std::size_t lb = b1.size() + b2.size();
    for (std::size_t i = 0; i < la && i < lb; ++i) {
        // Compared as unsigned, as memcmp does above; with a signed char, bytes over 0x7F would
        // sort before ASCII here and after it there.
        const auto ca = static_cast<unsigned char>(i < a1.size() ? a1[i] : a2[i - a1.size()]);
        const auto cb = static_cast<unsigned char>(i < b1.size() ? b1[i] : b2[i - b1.size()]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}


}  // namespace

std::uint32_t DuplicateFinder::Catalog::addFolder(std::string_view path) {
    // Walking threads share the catalog. Paths lie end to end: "/a" then "/b/c" gives "/a//b/c/"
    // with ends 3 and 8, so folder 1 is the bytes from 3 to 8.
    std::lock_guard guard(lock);
    folderPaths += path;
    if (folderPaths.empty() || folderPaths.back() != '/') folderPaths += '/';
    folderEnds.push_back(folderPaths.size());
    return static_cast<std::uint32_t>(folderEnds.size() - 1);
}

std::uint32_t DuplicateFinder::Catalog::deviceIndex(dev_t device) {
    std::lock_guard guard(lock);
    // A linear search under the lock is affordable because keepFile asks only when a thread's
    // device changes. Entries are appended and not reordered, so an index handed out stays good.
    auto known = std::find(devices.begin(), devices.end(), static_cast<std::int64_t>(device));
    if (known != devices.end()) return static_cast<std::uint32_t>(known - devices.begin());
    devices.push_back(static_cast<std::int64_t>(device));
    return static_cast<std::uint32_t>(devices.size() - 1);
}

std::string_view DuplicateFinder::Catalog::folder(std::uint32_t i) const {
    // Takes no lock and returns a view into folderPaths, which a later addFolder may reallocate.
    // Hold such a view only once the walk is over.
    const std::uint64_t start = i == 0 ? 0 : folderEnds[i - 1];
    return std::string_view(folderPaths).substr(start, folderEnds[i] - start);
}

// roots, home and context are kept as references and must outlive the finder. finds_ is sized from
// threads_, so threads_ has to stay declared before it.
DuplicateFinder::DuplicateFinder(const RootSet& roots, std::int64_t minSize, const std::string& home,
                                 OperationContext& context, std::shared_ptr<const Exclusions> exclude)
    : roots_(roots),
      minSize_(minSize),
      home_(home),
      context_(context),
      exclude_(std::move(exclude)),
      threads_(Walker::defaultThreads()),
      finds_(static_cast<std::size_t>(threads_)) {}

std::variant<DuplicateReport, RootProblem> DuplicateFinder::run() {
    if (std::optional<RootProblem> problem = collect()) return std::move(*problem);
    joinFinds();
    bucketBySize();
    readFirstBlocks();
    // Planning runs even after a cancel, because finishBucket needs the runs it marks in order_.
    // With a cancel the jobs return at once and the loop below finishes their buckets.
    readWholeFiles(planWholeReads());
    // After a cancel: the groups of what was fully hashed before it.
    for (auto& bucket : buckets_)
        if (!bucket->finished) finishBucket(*bucket, false);
    if (!cancelled()) findAlikeFolders();
    return report();
}

std::optional<RootProblem> DuplicateFinder::collect() {
    // Sized before the walk and not resized during it: the walk carries raw pointers to these
    // nodes, and appending to a deque leaves its elements where they are.
    nodes_ = std::vector<std::deque<FolderNode>>(static_cast<std::size_t>(threads_) + 1);
    RootWalkOptions options{.skipHidden = true, .exclude = exclude_, .threads = threads_};
    // Called before each root's walk, on this thread: the roots' nodes go in the last slot.
    options.rootData = [this](const RootSet::Root& root) {
        FolderNode& node = nodes_.back().emplace_back();
        node.folder = catalog_.addFolder(root.path);
        return static_cast<void*>(&node);
    };
    auto partial = [](void* data) { static_cast<FolderNode*>(data)->partial.store(true, std::memory_order_relaxed); };
    // What the user's exclusions leave out is never read, so a folder holding it is never compared; what
    // the walk passes over for other reasons (hidden, tool folders, packages) its tree's read takes in.
    options.unreadable = partial;
    options.excluded = partial;
    std::variant<RootWalkTotals, RootProblem> walked =
        walkRoots(roots_, home_, context_, options, [this](WalkEntry& entry, std::size_t) {
            if (entry.type() == EntryType::Directory) {
                // The attached node comes back as folderData() for the entries inside this folder,
                // which is where keepFile gets their folder number.
                entry.attach(noteFolder(entry));
                return Walker::Step::Continue;
            }
            const struct stat* st = entry.stat();
            noteEntry(entry, st);
            return entry.type() == EntryType::File && st != nullptr && S_ISREG(st->st_mode) ? keepFile(entry, *st)
                                                                                           : Walker::Step::Continue;
        });
    if (auto* problem = std::get_if<RootProblem>(&walked)) return std::move(*problem);
    RootWalkTotals& totals = std::get<RootWalkTotals>(walked);
    // Remembered apart from the context's flag: bucketBySize keeps no candidates at all when the
    // walk was cut short.
    walkCancelled_ = totals.cancelled;
    excluded_ = totals.excluded;
    unreadable_ = std::move(totals.unreadable);
    return std::nullopt;
}

Walker::Step DuplicateFinder::keepFile(WalkEntry& entry, const struct stat& st) {
    // Counted before the size test, so scanned_ covers the small files as well.
    const std::int64_t count = scanned_.fetch_add(1, std::memory_order_relaxed) + 1;
    const auto size = static_cast<std::int64_t>(st.st_size);
    if (size < minSize_) return Walker::Step::Continue;
    // The slot belongs to this worker alone, so appending needs no lock.
    Finds& mine = finds_[static_cast<std::size_t>(entry.worker())];
    // Remembering the last device spares the catalog's lock for nearly every file of a one-device
    // tree. anyDevice is needed because the initial 0 could equal a real device number.
    if (!mine.anyDevice || mine.lastDevice != st.st_dev) {
        mine.lastDevice = st.st_dev;
        mine.lastDeviceIndex = catalog_.deviceIndex(st.st_dev);
        mine.anyDevice = true;
    }
    // The name is kept as an offset, since names may reallocate as it grows. The NUL added after
    // it lets nameOf find its end; a file name cannot contain one.
    mine.files.push_back({size, static_cast<std::int64_t>(st.st_ino), mine.names.size(),
                          static_cast<FolderNode*>(entry.folderData())->folder, mine.lastDeviceIndex});
    mine.names += entry.name();
    mine.names += '\0';
    if (count % kDupesProgressEvery == 0) context_.progress("dupes", entry.path(), count, 0, false);
    return Walker::Step::Continue;
}

void DuplicateFinder::joinFinds() {
    std::size_t files = 0, bytes = 0;
    for (const Finds& f : finds_) {
        files += f.files.size();
        bytes += f.names.size();
    }
    all_.reserve(files);
    names_.reserve(bytes);
    for (Finds& f : finds_) {
        // Offsets shift by what is already joined: after 5 bytes from earlier threads, a name at
        // offset 2 moves to 7.
        const std::uint64_t base = names_.size();
        names_ += f.names;
        for (Candidate c : f.files) {
            c.name += base;
            all_.push_back(c);
        }
        // Frees this thread's share as soon as it is copied, so the two copies do not pile up in
        // full.
        f = Finds{};
    }
    finds_ = {};
}

const std::string& DuplicateFinder::pathOf(const Candidate& c, std::string& out) const {
    out.assign(catalog_.folder(c.folder));
    out += nameOf(c);
    return out;
}

bool DuplicateFinder::pathLess(const Candidate& a, const Candidate& b) const {
    // One folder number means one shared prefix, so the names alone decide.
    if (a.folder == b.folder) return nameOf(a) < nameOf(b);
    return compareJoined(catalog_.folder(a.folder), nameOf(a), catalog_.folder(b.folder), nameOf(b)) < 0;
}

FileKey DuplicateFinder::keyOf(const Candidate& c) const {
    return {static_cast<dev_t>(catalog_.devices[c.device]), static_cast<ino_t>(c.inode)};
}

void DuplicateFinder::record(std::size_t i, const struct stat& st) {
    const FileIdentity identity = identityOf(st);
    seen_[i] = {identity.changedNs, identity.modifiedNs};
}

void DuplicateFinder::bucketBySize() {
    // Largest first, and equal sizes side by side, which the scan for runs below relies on.
    std::sort(all_.begin(), all_.end(), [](const Candidate& a, const Candidate& b) { return a.size > b.size; });
    std::size_t kept = 0;
    // After a cancelled walk kept stays 0, so the arrays below are empty and the reading stages
    // have nothing to do.
    if (!walkCancelled_) {
        for (std::size_t i = 0; i < all_.size();) {
            std::size_t end = i;
            while (end < all_.size() && all_[end].size == all_[i].size) ++end;
            if (end - i > 1) dropSecondLinks(i, end, kept);
            i = end;
        }
    }
    all_.resize(kept);
    all_.shrink_to_fit();

    // Made after the shrink, since they share all_'s final indices. Threads later write different
    // elements of digest_, known_ and seen_ without a lock, which a packed vector<bool> would not
    // allow.
    digest_.assign(all_.size(), Sha256{});
    known_.assign(all_.size(), 0);
    seen_.assign(all_.size(), Seen{});
    order_.resize(all_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    runStart_.assign(all_.size(), false);
    // The new array starts at 0, meaning unknown. The walk is over, so the number of devices is
    // final.
    deviceShares_ = std::make_unique<std::atomic<std::uint8_t>[]>(catalog_.devices.size());
}

void DuplicateFinder::dropSecondLinks(std::size_t i, std::size_t end, std::size_t& kept) {
    const std::int64_t size = all_[i].size;
    auto first = all_.begin() + static_cast<std::ptrdiff_t>(i);
    std::sort(first, all_.begin() + static_cast<std::ptrdiff_t>(end),
              [this](const Candidate& a, const Candidate& b) { return pathLess(a, b); });
    // Paths that lead to one file (hard links, a folder bind-mounted inside the root) are that file once,
    // under the first of its paths: deleting the others would delete it.
    std::vector<std::uint32_t> byIdentity(end - i);
    // Sorts positions, not candidates, so path order survives. Ties go by position: if paths 0 and
    // 2 are one file, 0 comes first and only 2 is marked as a repeat.
    std::iota(byIdentity.begin(), byIdentity.end(), 0u);
    std::sort(byIdentity.begin(), byIdentity.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Candidate& x = all_[i + a];
        const Candidate& y = all_[i + b];
        if (x.device != y.device) return x.device < y.device;
        if (x.inode != y.inode) return x.inode < y.inode;
        return a < b;
    });
    std::vector<bool> again(end - i, false);
    for (std::size_t k = 1; k < byIdentity.size(); ++k) {
        const Candidate& x = all_[i + byIdentity[k - 1]];
        const Candidate& y = all_[i + byIdentity[k]];
        if (x.device == y.device && x.inode == y.inode) again[byIdentity[k]] = true;
    }
    // kept is never beyond i, so compacting in place overwrites no candidate still to be looked
    // at.
    const std::size_t begin = kept;
    for (std::size_t k = i; k < end; ++k)
        if (!again[k - i]) all_[kept++] = all_[k];
    if (kept - begin < 2) {
        // Two hard links to one file leave a single candidate and no bucket. Rolling kept back
        // lets the next size overwrite it.
        kept = begin;
        return;
    }
    // Held by pointer so its address stays fixed while buckets_ grows; the whole-file jobs point
    // to it.
    auto bucket = std::make_unique<Bucket>();
    bucket->size = size;
    bucket->begin = begin;
    bucket->end = kept;
    buckets_.push_back(std::move(bucket));
}

void DuplicateFinder::lookAtData(std::size_t i, int fd, const struct stat& st) {
    std::atomic<std::uint8_t>& shares = deviceShares_[all_[i].device];
    // Threads may race to ask about a new device; the cost is a repeated question, and later files
    // reuse the stored answer.
    if (shares.load(std::memory_order_relaxed) == 0) shares.store(mayShareData(fd) ? 1 : 2, std::memory_order_relaxed);
    if (shares.load(std::memory_order_relaxed) != 1) return;
    std::optional<DataMap> map = dataMapOf(fd);
    struct stat after {};
    // Mapped while unchanged, or not at all.
    if (!map || !map->whollyShared || ::fstat(fd, &after) != 0 || identityOf(after) != identityOf(st)) return;
    std::lock_guard lock(mapsLock_);
    sharedMaps_[static_cast<std::uint32_t>(i)] = {identityOf(st).changedNs, std::move(map->extents)};
}

void DuplicateFinder::readFirstBlocks() {
    parallelFor(all_.size(), threads_, [this](std::size_t i) {
        if (!cancelled()) readFirstBlock(i);
    });
}

void DuplicateFinder::readFirstBlock(std::size_t i) {
    thread_local std::string path;
    const Candidate& c = all_[i];
    pathOf(c, path);
    // Progress counts the files read so far.
    context_.progress("dupes", path, started_.fetch_add(1, std::memory_order_relaxed) + 1, 0, false);
    const FileKey expected = keyOf(c);
    DigestSeen seen;
    std::optional<Sha256> partial =
        digestOf(path,
                 {.limit = kFirstBlockBytes, .expected = &expected,
                  .opened = [&](int fd, const struct stat& open) { lookAtData(i, fd, open); }},
                 &seen);
    // An unread file keeps known_ at 0: planning sets it in a run of its own, and it joins no
    // group.
    if (!partial) return;
    digest_[i] = *partial;
    std::uint8_t state = kPartial;
    // Read whole and as long as the walk saw it: the same bytes the full digest would read.
    if (seen.whole && static_cast<std::int64_t>(seen.st.st_size) == c.size && c.size <= kFirstBlockBytes) {
        // A 10 KiB file read whole ends with all three flags (7) and is done; a 1 MiB file has
        // kPartial alone and waits for planning.
        state |= kWholeRead | kFull;
        record(i, seen.st);
    }
    known_[i] = state;
}

std::vector<DuplicateFinder::WholeJob> DuplicateFinder::planWholeReads() {
    auto digestLess = [this](std::uint32_t a, std::uint32_t b) { return digest_[a] < digest_[b]; };
    std::vector<WholeJob> jobs;
    std::vector<std::uint32_t> unhashed;
    for (auto& bucket : buckets_) {
        const std::size_t before = jobs.size();
        auto first = order_.begin() + static_cast<std::ptrdiff_t>(bucket->begin);
        auto last = order_.begin() + static_cast<std::ptrdiff_t>(bucket->end);
        // Read ones first, by first-block digest, path order kept among equals; the unread ones end the
        // bucket as runs of one.
        auto read = std::stable_partition(first, last, [this](std::uint32_t m) { return (known_[m] & kPartial) != 0; });
        std::stable_sort(first, read, digestLess);
        for (auto it = first; it != last;) {
            auto runEnd = it + 1;
            if (it < read)
                while (runEnd != read && digest_[*runEnd] == digest_[*it]) ++runEnd;
            // Written here on one thread before the whole-file jobs start; afterwards finishBucket
            // only reads it, so its packed bits need no lock.
            runStart_[static_cast<std::size_t>(it - order_.begin())] = true;
            if (runEnd - it > 1) {
                unhashed.clear();
                for (auto m = it; m != runEnd; ++m)
                    if (!(known_[*m] & kFull)) unhashed.push_back(*m);
                // A run of two is one job that compares the pair while digesting one of them.
                if (unhashed.size() == 2 && runEnd - it == 2) {
                    jobs.push_back({bucket.get(), unhashed[0], unhashed[1]});
                } else {
                    // Three matching unhashed files make three jobs of one file each, as the pair
                    // comparison handles just two.
                    for (std::uint32_t m : unhashed) jobs.push_back({bucket.get(), m, kNone});
                }
            }
            it = runEnd;
        }
        // Set before the jobs are handed to threads, which count it down. A bucket with no jobs
        // would have nobody to finish it, so that happens here.
        bucket->unhashed = static_cast<int>(jobs.size() - before);
        if (bucket->unhashed == 0 && !cancelled()) finishBucket(*bucket, true);
    }
    return jobs;
}

void DuplicateFinder::readWholeFiles(const std::vector<WholeJob>& jobs) {
    parallelFor(jobs.size(), threads_, [&](std::size_t i) {
        // Returning without counting down keeps the bucket unfinished, which leaves it to run()'s
        // last loop.
        if (cancelled()) return;
        const WholeJob& job = jobs[i];
        digestWhole(job);
        // fetch_sub returns the value before it, so 1 marks the last job, and exactly one thread
        // finishes the bucket after every digest in it is settled.
        if (job.bucket->unhashed.fetch_sub(1) == 1) finishBucket(*job.bucket, true);
    });
}

void DuplicateFinder::digestWhole(const WholeJob& job) {
    thread_local std::string pathA, pathB;
    pathOf(all_[job.first], pathA);
    {
        // A bucket of many large copies takes long to finish: the file being read is news meanwhile.
        std::lock_guard lock(resultLock_);
        context_.progress("dupes", pathA, processed_, wasted_, false);
    }
    // The first-block digest is overwritten only once the whole one is known; until then nobody reads it.
    const FileKey keyA = keyOf(all_[job.first]);
    if (job.second != kNone) {
        struct stat stA {}, stB {};
        const FileKey keyB = keyOf(all_[job.second]);
        std::optional<Sha256> whole = digestOfSamePair(pathA, keyA, stA, pathOf(all_[job.second], pathB), keyB, stB);
        // Without a common digest neither file gets kFull, and finishBucket leaves both out of its
        // groups.
        if (!whole) return;
        digest_[job.first] = digest_[job.second] = *whole;
        record(job.first, stA);
        record(job.second, stB);
        known_[job.first] |= kFull;
        known_[job.second] |= kFull;
        return;
    }
    DigestSeen seen;
    // On failure the first-block digest stays, but without kFull it is not compared with whole
    // digests.
    if (std::optional<Sha256> whole = digestOf(pathA, {.expected = &keyA, .mustBeUnchanged = true}, &seen)) {
        digest_[job.first] = *whole;
        record(job.first, seen.st);
        known_[job.first] |= kFull;
    }
}

void DuplicateFinder::finishBucket(Bucket& bucket, bool report) {
    {
        std::lock_guard lock(resultLock_);
        // Claims the bucket under the lock, so a second call does not add its waste twice. The
        // sorting below runs unlocked, as it touches only this bucket's stretch of order_.
        if (bucket.finished) return;
        bucket.finished = true;
    }
    auto digestLess = [this](std::uint32_t a, std::uint32_t b) { return digest_[a] < digest_[b]; };
    std::int64_t bucketWaste = 0;
    for (std::size_t run = bucket.begin; run < bucket.end;) {
        std::size_t runEnd = run + 1;
        while (runEnd < bucket.end && !runStart_[runEnd]) ++runEnd;
        auto first = order_.begin() + static_cast<std::ptrdiff_t>(run);
        auto last = order_.begin() + static_cast<std::ptrdiff_t>(runEnd);
        // Those fully hashed first, by whole digest; path order kept among equals. Afterwards every group
        // is a run of equal whole digests in `order_`.
        auto hashed = std::stable_partition(first, last, [this](std::uint32_t m) { return (known_[m] & kFull) != 0; });
        std::stable_sort(first, hashed, digestLess);
        for (auto g = first; g != hashed;) {
            auto ge = g + 1;
            while (ge != hashed && digest_[*ge] == digest_[*g]) ++ge;
            // One copy is worth keeping, so three equal files of 10 MiB waste 20 MiB.
            if (ge - g > 1) bucketWaste += bucket.size * (ge - g - 1);
            g = ge;
        }
        run = runEnd;
    }
    std::lock_guard lock(resultLock_);
    wasted_ += bucketWaste;
    ++processed_;
    std::string path;
    if (report) context_.progress("dupes", pathOf(all_[bucket.begin], path), processed_, wasted_, false);
}

}  // namespace velarin::scan
