#include "host/scan/duplicates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/platform/paths.h"
#include "host/scan/duplicates_extents.h"
#include "host/scan/scan_report.h"
#include "host/scan/sizes.h"

namespace velarin::scan {
namespace {

constexpr std::int64_t kPrefixBytes = 65536;
constexpr std::int64_t kChunkBytes = 1 << 20;
constexpr std::int64_t kProgressEvery = 500;

struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }  // a close failure changes nothing for a file only read
};

// Runs job(i) for every i below n on up to `threads` threads, each index once, taken in rising order so
// that the two copies of a pair are usually read at the same time.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) job(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < n; ++t) helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers) helper.join();
}

// Which file a path led to when the walk met it.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// Opens a regular file for reading without following a link; -1 when that is not possible (also when
// it was swapped for a pipe or a device since the walk, or, given `expected`, for another file). `seen`
// receives the file's status when given.
int openRegular(const std::string& path, bool wholeFile, const Identity* expected = nullptr,
                struct stat* seen = nullptr) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat own {};
    struct stat& st = seen != nullptr ? *seen : own;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (expected != nullptr && Identity{st.st_dev, st.st_ino} != *expected)) {
        ::close(fd);
        return -1;
    }
#if defined(POSIX_FADV_SEQUENTIAL)
    if (wholeFile) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a wider read-ahead
#else
    (void)wholeFile;
#endif
    return fd;
}

// Fills `buffer` as far as the file allows; the count read, or -1 on a read error.
ssize_t readChunk(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t n = ::read(fd, buffer + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

// Two chunk buffers per hashing thread, made on first use: a thread that only reads small files never
// touches the pages of the second.
unsigned char* chunkBuffer(int which) {
    thread_local std::unique_ptr<unsigned char[]> buffers[2];
    if (!buffers[which]) buffers[which] = std::make_unique_for_overwrite<unsigned char[]>(kChunkBytes);
    return buffers[which].get();
}

EVP_MD_CTX* freshDigest() {
    thread_local DigestContext digest;
    if (digest.ctx == nullptr || EVP_DigestInit_ex(digest.ctx, EVP_sha256(), nullptr) != 1) return nullptr;
    return digest.ctx;
}

// True when the file open on `fd` is as `before` saw it: a write while it was read would leave a digest
// of neither its old nor its new content, and the identity reported would not be that of what was read.
bool unchangedWhileRead(int fd, const struct stat& before) {
    struct stat after {};
    return ::fstat(fd, &after) == 0 && after.st_size == before.st_size && identityOf(after) == identityOf(before);
}

std::optional<Sha256> finalDigest(EVP_MD_CTX* ctx) {
    Sha256 md{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, md.data(), &length) != 1 || length != md.size()) return std::nullopt;
    return md;
}

// The full digest of two files when their bytes are the same, nothing when they differ or either cannot
// be read. Equal bytes are exactly what equal digests stand for; comparing lets one digest serve for
// both, and a pair that differs stops at the first different chunk. Each file's status as read goes to
// its `seen`.
std::optional<Sha256> digestOfSamePair(const std::string& pathA, const Identity& a, struct stat& seenA,
                                       const std::string& pathB, const Identity& b, struct stat& seenB) {
    int fdA = openRegular(pathA, true, &a, &seenA);
    if (fdA < 0) return std::nullopt;
    FileDescriptor fileA{fdA};
    int fdB = openRegular(pathB, true, &b, &seenB);
    if (fdB < 0) return std::nullopt;
    FileDescriptor fileB{fdB};
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* bufA = chunkBuffer(0);
    unsigned char* bufB = chunkBuffer(1);
    for (;;) {
        ssize_t nA = readChunk(fdA, bufA, kChunkBytes);
        ssize_t nB = readChunk(fdB, bufB, kChunkBytes);
        if (nA < 0 || nB < 0 || nA != nB || std::memcmp(bufA, bufB, static_cast<std::size_t>(nA)) != 0)
            return std::nullopt;
        if (nA == 0) break;
        EVP_DigestUpdate(ctx, bufA, static_cast<std::size_t>(nA));
    }
    if (!unchangedWhileRead(fdA, seenA) || !unchangedWhileRead(fdB, seenB)) return std::nullopt;
    return finalDigest(ctx);
}

// The digest of the file at `path`, when it is still the file `expected` names (any file without it).
// `seen` receives the file's status at the start of the read; `whole`, when given, whether the read
// took in the whole file and it did not change meanwhile. With `mustBeUnchanged`, nothing when it did.
// `opened`, when given, looks at the open file once it was read.
std::optional<Sha256> digestOf(const std::string& path, std::optional<std::int64_t> limit, const Identity* expected,
                               struct stat* seen = nullptr, bool mustBeUnchanged = false, bool* whole = nullptr,
                               const std::function<void(int fd, const struct stat& st)>& opened = {}) {
    std::int64_t remaining = limit ? *limit : std::numeric_limits<std::int64_t>::max();
    struct stat own {};
    struct stat& st = seen != nullptr ? *seen : own;
    int fd = openRegular(path, remaining > kChunkBytes, expected, &st);
    if (fd < 0) return std::nullopt;
    FileDescriptor file{fd};
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* buffer = chunkBuffer(0);
    std::int64_t total = 0;
    bool ended = false;
    while (remaining > 0) {
        ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min(remaining, kChunkBytes)));
        if (n < 0 && errno == EINTR) continue;
        // A read error would make a digest of part of the file, which could match another file's.
        if (n < 0) return std::nullopt;
        if (n == 0) {
            ended = true;
            break;
        }
        EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
        remaining -= n;
        total += n;
    }
    if (whole != nullptr || mustBeUnchanged) {
        const bool unchanged = unchangedWhileRead(fd, st);
        if (mustBeUnchanged && !unchanged) return std::nullopt;
        // All of it was read when the reading stopped at its end, or took exactly its length.
        if (whole != nullptr) *whole = unchanged && (ended || total == static_cast<std::int64_t>(st.st_size));
    }
    if (opened) opened(fd, st);
    return finalDigest(ctx);
}

// The walk's findings: each folder's path once (with its trailing "/"), each file's name once.
struct Catalog {
    std::mutex lock;  // guards folders and devices while walking
    std::string folderPaths;
    std::vector<std::uint64_t> folderEnds;
    std::vector<std::int64_t> devices;

    std::uint32_t addFolder(std::string_view path) {
        std::lock_guard guard(lock);
        folderPaths += path;
        if (folderPaths.empty() || folderPaths.back() != '/') folderPaths += '/';
        folderEnds.push_back(folderPaths.size());
        return static_cast<std::uint32_t>(folderEnds.size() - 1);
    }
    std::uint32_t deviceIndex(dev_t device) {
        std::lock_guard guard(lock);
        auto known = std::find(devices.begin(), devices.end(), static_cast<std::int64_t>(device));
        if (known != devices.end()) return static_cast<std::uint32_t>(known - devices.begin());
        devices.push_back(static_cast<std::int64_t>(device));
        return static_cast<std::uint32_t>(devices.size() - 1);
    }
    std::string_view folder(std::uint32_t i) const {
        const std::uint64_t start = i == 0 ? 0 : folderEnds[i - 1];
        return std::string_view(folderPaths).substr(start, folderEnds[i] - start);
    }
};

// A file of at least minSize bytes, 32 bytes however long its path.
struct Candidate {
    std::int64_t size;
    std::int64_t inode;
    std::uint64_t name;  // in the names of the thread that found it, after the walk in the joined names
    std::uint32_t folder;
    std::uint32_t device;
};

// Plain byte order of `a1 + a2` against `b1 + b2`, without joining them (what std::string's < gives).
int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
    const std::size_t common = std::min(a1.size(), b1.size());
    if (int c = std::memcmp(a1.data(), b1.data(), common); c != 0) return c;
    if (a1.size() == b1.size()) return a2.compare(b2);
    // One folder continues where the other's name begins.
    a1.remove_prefix(common);
    b1.remove_prefix(common);
    const std::size_t la = a1.size() + a2.size();
    const std::size_t lb = b1.size() + b2.size();
    for (std::size_t i = 0; i < la && i < lb; ++i) {
        const auto ca = static_cast<unsigned char>(i < a1.size() ? a1[i] : a2[i - a1.size()]);
        const auto cb = static_cast<unsigned char>(i < b1.size() ? b1[i] : b2[i - b1.size()]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// Files of one size, candidates[begin, end) by path.
struct Bucket {
    std::int64_t size = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::atomic<int> unhashed{0};  // full-digest jobs still to run
    bool finished = false;
    std::int64_t wasted = 0;
};

// What is known of one candidate while it is hashed.
enum : std::uint8_t {
    kPartial = 1,     // `digest` holds the digest of its first 64 KiB
    kFull = 2,        // `digest` holds the digest of all of it, `seen` its status as read
    kWholeRead = 4,   // the first read took in all of it: the partial digest is the full one
};

struct Seen {
    std::int64_t changedNs = 0;
    std::int64_t modifiedNs = 0;
};

}  // namespace

std::string hexDigest(const Sha256& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * digest.size(), '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return text;
}

std::optional<std::string> hashFile(const std::string& path, std::optional<std::int64_t> limit) {
    std::optional<Sha256> digest = digestOf(path, limit, nullptr);
    if (!digest) return std::nullopt;
    return hexDigest(*digest);
}

std::string_view DuplicateReport::folderOf(const Copy& c) const {
    const std::uint64_t start = c.folder == 0 ? 0 : folderEnds[c.folder - 1];
    return std::string_view(folderPaths).substr(start, folderEnds[c.folder] - start);
}

std::string DuplicateReport::pathOf(const Copy& c) const {
    std::string path(folderOf(c));
    path += nameOf(c);
    return path;
}

std::int64_t DuplicateReport::seconds(std::int64_t ns) {
    constexpr std::int64_t kBillion = 1'000'000'000;
    return ns / kBillion - (ns % kBillion < 0 ? 1 : 0);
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
    if (auto* problem = std::get_if<RootProblem>(&checked)) return std::move(*problem);
    const RootSet& roots = std::get<RootSet>(checked);
    const int threads = Walker::defaultThreads();
    auto cancelled = [&context] { return context.isCancelled(); };

    // Stage 1: every regular file of at least minSize, from walks shared between threads. Each folder
    // the walks enter is named once in the catalog; its files carry its number.
    Catalog catalog;
    struct alignas(64) Finds {
        std::vector<Candidate> files;
        std::string names;
        dev_t lastDevice = 0;
        std::uint32_t lastDeviceIndex = 0;
        bool anyDevice = false;
    };
    std::vector<Finds> finds(static_cast<std::size_t>(threads));
    std::atomic<std::int64_t> scanned{0};
    Unreadable unreadable;
    std::int64_t excluded = 0;
    bool walkCancelled = false;
    for (std::size_t r = 0; r < roots.roots().size() && !walkCancelled; ++r) {
        if (r > 0 && context.isCancelled()) {  // the walk polls for itself
            walkCancelled = true;
            break;
        }
        const RootSet::Root& root = roots.roots()[r];
        const bool rootIsHome = root.asGiven == home;
        // The root's own entries' folder (folder 0 for the first root, whose rootData is null).
        void* const rootFolder = reinterpret_cast<void*>(static_cast<std::uintptr_t>(catalog.addFolder(root.path)));
        Walker walker({.skipHidden = true,
                       .skipPackageDescendants = true,
                       .exclude = exclude,
                       .cancelled = cancelled,
                       .threads = threads,
                       .rootData = rootFolder});
        bool walked = walker.walk(root.path, [&](WalkEntry& entry) {
            if (entry.type() == EntryType::Directory) {
                std::string_view name = entry.name();
                if (rootIsHome && entry.depth() == 1 && name == "Library") return Walker::Step::SkipChildren;
                if (skippedDirNames().contains(name)) return Walker::Step::SkipChildren;
                if (roots.nested())
                    if (const struct stat* st = entry.stat(); st != nullptr && roots.isOtherRoot(*st, r))
                        return Walker::Step::SkipChildren;  // walked as a root of its own
                entry.attach(reinterpret_cast<void*>(static_cast<std::uintptr_t>(catalog.addFolder(entry.path()))));
                return Walker::Step::Continue;
            }
            if (entry.type() != EntryType::File) return Walker::Step::Continue;
            const struct stat* st = entry.stat();
            if (st == nullptr || !S_ISREG(st->st_mode)) return Walker::Step::Continue;
            std::int64_t count = scanned.fetch_add(1, std::memory_order_relaxed) + 1;
            const auto size = static_cast<std::int64_t>(st->st_size);
            if (size < minSize) return Walker::Step::Continue;
            Finds& mine = finds[static_cast<std::size_t>(entry.worker())];
            if (!mine.anyDevice || mine.lastDevice != st->st_dev) {
                mine.lastDevice = st->st_dev;
                mine.lastDeviceIndex = catalog.deviceIndex(st->st_dev);
                mine.anyDevice = true;
            }
            mine.files.push_back({size, static_cast<std::int64_t>(st->st_ino), mine.names.size(),
                                  static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry.folderData())),
                                  mine.lastDeviceIndex});
            mine.names += entry.name();
            mine.names += '\0';
            if (count % kProgressEvery == 0) context.progress("dupes", entry.path(), count, 0, false);
            return Walker::Step::Continue;
        });
        // Opened a moment ago: gone or locked since, it is what cannot be walked.
        if (!walked) return RootProblem{root.asGiven, walker.rootError()};
        walkCancelled = walker.wasCancelled();
        excluded += walker.excluded();
        unreadable.merge(walker.unreadable());
    }

    // Joined: one list of candidates, one block of names.
    std::vector<Candidate> all;
    std::string names;
    {
        std::size_t files = 0, bytes = 0;
        for (const Finds& f : finds) {
            files += f.files.size();
            bytes += f.names.size();
        }
        all.reserve(files);
        names.reserve(bytes);
        for (Finds& f : finds) {
            const std::uint64_t base = names.size();
            names += f.names;
            for (Candidate c : f.files) {
                c.name += base;
                all.push_back(c);
            }
            f = Finds{};
        }
    }
    auto nameOf = [&names](const Candidate& c) { return std::string_view(names.data() + c.name); };
    auto pathLess = [&](const Candidate& a, const Candidate& b) {
        if (a.folder == b.folder) return nameOf(a) < nameOf(b);
        return compareJoined(catalog.folder(a.folder), nameOf(a), catalog.folder(b.folder), nameOf(b)) < 0;
    };
    auto pathOf = [&](const Candidate& c, std::string& out) -> const std::string& {
        out.assign(catalog.folder(c.folder));
        out += nameOf(c);
        return out;
    };

    // Buckets of two or more files of one size, largest size first so a cancel keeps the weightiest;
    // the candidates of no bucket are dropped, the others kept in bucket order.
    std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.size > b.size; });
    std::vector<std::unique_ptr<Bucket>> buckets;
    std::size_t kept = 0;
    if (!walkCancelled) {
        std::vector<std::uint32_t> byIdentity;
        for (std::size_t i = 0; i < all.size();) {
            std::size_t end = i;
            while (end < all.size() && all[end].size == all[i].size) ++end;
            if (end - i > 1) {
                const std::int64_t size = all[i].size;
                std::sort(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(end), pathLess);
                // Paths that lead to one file (hard links, a folder bind-mounted inside the root) are that
                // file once, under the first of its paths: deleting the others would delete it.
                byIdentity.resize(end - i);
                std::iota(byIdentity.begin(), byIdentity.end(), 0u);
                std::sort(byIdentity.begin(), byIdentity.end(), [&](std::uint32_t a, std::uint32_t b) {
                    const Candidate& x = all[i + a];
                    const Candidate& y = all[i + b];
                    if (x.device != y.device) return x.device < y.device;
                    if (x.inode != y.inode) return x.inode < y.inode;
                    return a < b;
                });
                std::vector<bool> again(end - i, false);
                for (std::size_t k = 1; k < byIdentity.size(); ++k) {
                    const Candidate& x = all[i + byIdentity[k - 1]];
                    const Candidate& y = all[i + byIdentity[k]];
                    if (x.device == y.device && x.inode == y.inode) again[byIdentity[k]] = true;
                }
                const std::size_t begin = kept;
                for (std::size_t k = i; k < end; ++k)
                    if (!again[k - i]) all[kept++] = all[k];
                if (kept - begin > 1) {
                    auto bucket = std::make_unique<Bucket>();
                    bucket->size = size;
                    bucket->begin = begin;
                    bucket->end = kept;
                    buckets.push_back(std::move(bucket));
                } else {
                    kept = begin;
                }
            }
            i = end;
        }
    }
    all.resize(kept);
    all.shrink_to_fit();

    // Per candidate: its digest (first the partial one, then the full one), what is known, and its
    // status as read. `order` arranges each bucket's candidates by partial digest, keeping path order.
    std::vector<Sha256> digest(all.size());
    std::vector<std::uint8_t> known(all.size(), 0);
    std::vector<Seen> seen(all.size());
    std::vector<std::uint32_t> order(all.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<bool> runStart(all.size(), false);  // by position in `order`: a run of equal partial digests starts
    auto record = [&](std::size_t i, const struct stat& st) {
        const FileIdentity identity = identityOf(st);
        seen[i] = {identity.changedNs, identity.modifiedNs};
    };
    auto identityOfCandidate = [&](const Candidate& c) {
        return Identity{static_cast<dev_t>(catalog.devices[c.device]), static_cast<ino_t>(c.inode)};
    };

    std::mutex resultLock;  // guards the totals below and each bucket's outcome
    std::int64_t wasted = 0;
    std::int64_t processed = 0;
    auto digestLess = [&](std::uint32_t a, std::uint32_t b) { return digest[a] < digest[b]; };

    // Groups a bucket's candidates by full digest within each run of equal partial digests, with what
    // has been hashed: afterwards every group is a run of equal full digests in `order`.
    auto finish = [&](Bucket& bucket, bool report) {
        {
            std::lock_guard lock(resultLock);
            if (bucket.finished) return;
            bucket.finished = true;
        }
        std::int64_t bucketWaste = 0;
        for (std::size_t run = bucket.begin; run < bucket.end;) {
            std::size_t runEnd = run + 1;
            while (runEnd < bucket.end && !runStart[runEnd]) ++runEnd;
            auto first = order.begin() + static_cast<std::ptrdiff_t>(run);
            auto last = order.begin() + static_cast<std::ptrdiff_t>(runEnd);
            // Those fully hashed first, by full digest; path order kept among equals.
            auto hashed = std::stable_partition(first, last, [&](std::uint32_t m) { return (known[m] & kFull) != 0; });
            std::stable_sort(first, hashed, digestLess);
            for (auto g = first; g != hashed;) {
                auto ge = g + 1;
                while (ge != hashed && digest[*ge] == digest[*g]) ++ge;
                if (ge - g > 1) bucketWaste += bucket.size * (ge - g - 1);
                g = ge;
            }
            run = runEnd;
        }
        std::lock_guard lock(resultLock);
        bucket.wasted = bucketWaste;
        wasted += bucketWaste;
        ++processed;
        std::string path;
        if (report) context.progress("dupes", pathOf(all[bucket.begin], path), processed, wasted, false);
    };

    // Where a file system shares data between files (reflinks), the map of each file whose every extent
    // is shared, with its change time when mapped: copies with the same map take the room of one.
    std::vector<std::atomic<std::uint8_t>> deviceShares(catalog.devices.size());  // 0 unknown, 1 yes, 2 no
    std::mutex mapsLock;
    std::unordered_map<std::uint32_t, std::pair<std::int64_t, std::vector<DataExtent>>> sharedMaps;
    auto lookAtData = [&](std::size_t i, int fd, const struct stat& st) {
        std::atomic<std::uint8_t>& shares = deviceShares[all[i].device];
        if (shares.load(std::memory_order_relaxed) == 0) shares.store(mayShareData(fd) ? 1 : 2, std::memory_order_relaxed);
        if (shares.load(std::memory_order_relaxed) != 1) return;
        std::optional<DataMap> map = dataMapOf(fd);
        struct stat after {};
        // Mapped while unchanged, or not at all.
        if (!map || !map->whollyShared || ::fstat(fd, &after) != 0 || identityOf(after) != identityOf(st)) return;
        std::lock_guard lock(mapsLock);
        sharedMaps[static_cast<std::uint32_t>(i)] = {identityOf(st).changedNs, std::move(map->extents)};
    };

    // Stage 2: the first 64 KiB of every file that shares its size (for a file no longer than that, all
    // of it). Progress counts the files read so far.
    std::atomic<std::int64_t> started{0};
    parallelFor(all.size(), threads, [&](std::size_t i) {
        if (cancelled()) return;
        thread_local std::string path;
        const Candidate& c = all[i];
        pathOf(c, path);
        context.progress("dupes", path, started.fetch_add(1, std::memory_order_relaxed) + 1, 0, false);
        const Identity expected = identityOfCandidate(c);
        struct stat st {};
        bool whole = false;
        std::optional<Sha256> partial = digestOf(path, kPrefixBytes, &expected, &st, false, &whole,
                                                 [&](int fd, const struct stat& open) { lookAtData(i, fd, open); });
        if (!partial) return;
        digest[i] = *partial;
        std::uint8_t state = kPartial;
        // Read whole and as long as the walk saw it: the same bytes the full digest would read.
        if (whole && static_cast<std::int64_t>(st.st_size) == c.size && c.size <= kPrefixBytes) {
            state |= kWholeRead | kFull;
            record(i, st);
        }
        known[i] = state;
    });

    // Stage 3: whole files, only where the first 64 KiB matched another file of the bucket. A partial
    // group of two is one job that compares the pair while digesting one of them.
    struct FullJob {
        Bucket* bucket;
        std::uint32_t first;
        std::uint32_t second;  // the pair's other file, or kNone
    };
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<FullJob> fullJobs;
    for (auto& bucket : buckets) {
        const std::size_t before = fullJobs.size();
        auto first = order.begin() + static_cast<std::ptrdiff_t>(bucket->begin);
        auto last = order.begin() + static_cast<std::ptrdiff_t>(bucket->end);
        // Read ones first, by partial digest, path order kept among equals; the unread ones end the
        // bucket as runs of one.
        auto read = std::stable_partition(first, last, [&](std::uint32_t m) { return (known[m] & kPartial) != 0; });
        std::stable_sort(first, read, digestLess);
        for (auto it = first; it != last;) {
            auto runEnd = it + 1;
            if (it < read)
                while (runEnd != read && digest[*runEnd] == digest[*it]) ++runEnd;
            runStart[static_cast<std::size_t>(it - order.begin())] = true;
            if (runEnd - it > 1) {
                std::vector<std::uint32_t> unhashed;
                for (auto m = it; m != runEnd; ++m)
                    if (!(known[*m] & kFull)) unhashed.push_back(*m);
                if (unhashed.size() == 2 && runEnd - it == 2) {
                    fullJobs.push_back({bucket.get(), unhashed[0], unhashed[1]});
                } else {
                    for (std::uint32_t m : unhashed) fullJobs.push_back({bucket.get(), m, kNone});
                }
            }
            it = runEnd;
        }
        bucket->unhashed = static_cast<int>(fullJobs.size() - before);
        if (bucket->unhashed == 0 && !cancelled()) finish(*bucket, true);
    }
    parallelFor(fullJobs.size(), threads, [&](std::size_t i) {
        if (cancelled()) return;
        const FullJob& job = fullJobs[i];
        thread_local std::string pathA, pathB;
        pathOf(all[job.first], pathA);
        {
            // A bucket of many large copies takes long to finish: the file being read is news meanwhile.
            std::lock_guard lock(resultLock);
            context.progress("dupes", pathA, processed, wasted, false);
        }
        // The partial digest is overwritten only once the full one is known; until then nobody reads it.
        struct stat stA {}, stB {};
        const Identity idA = identityOfCandidate(all[job.first]);
        if (job.second != kNone) {
            const Identity idB = identityOfCandidate(all[job.second]);
            std::optional<Sha256> full = digestOfSamePair(pathA, idA, stA, pathOf(all[job.second], pathB), idB, stB);
            if (full) {
                digest[job.first] = digest[job.second] = *full;
                record(job.first, stA);
                record(job.second, stB);
                known[job.first] |= kFull;
                known[job.second] |= kFull;
            }
        } else if (std::optional<Sha256> full = digestOf(pathA, std::nullopt, &idA, &stA, true)) {
            digest[job.first] = *full;
            record(job.first, stA);
            known[job.first] |= kFull;
        }
        if (job.bucket->unhashed.fetch_sub(1) == 1) finish(*job.bucket, true);
    });
    fullJobs = {};
    // After a cancel: the groups of what was fully hashed before it.
    for (auto& bucket : buckets)
        if (!bucket->finished) finish(*bucket, false);

    // The answer: groups in bucket order, then by waste (stable), their copies by path.
    DuplicateReport report;
    struct Found {
        std::int64_t wasted;
        std::size_t bucket;
        std::size_t begin;  // in `order`
        std::uint32_t count;
        std::size_t sharing = 0;  // its copies that share their data, sharing[sharing, sharing + shared)
        std::uint32_t shared = 0;
    };
    std::vector<Found> found;
    // Per copy that shares all its data with an earlier one of its group: its position in `order`, the
    // other's position in the group.
    std::vector<std::pair<std::size_t, std::uint32_t>> sharing;
    auto mapOf = [&](std::uint32_t m) -> const std::vector<DataExtent>* {
        auto it = sharedMaps.find(m);
        // Mapped as the copy that was read, or it says nothing.
        return it != sharedMaps.end() && it->second.first == seen[m].changedNs ? &it->second.second : nullptr;
    };
    std::size_t copies = 0;
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const Bucket& bucket = *buckets[b];
        for (std::size_t g = bucket.begin; g < bucket.end;) {
            std::size_t ge = g + 1;
            const std::uint32_t m = order[g];
            if (known[m] & kFull)
                while (ge < bucket.end && !runStart[ge] && (known[order[ge]] & kFull) &&
                       digest[order[ge]] == digest[m])
                    ++ge;
            if (ge - g > 1) {
                Found f{0, b, g, static_cast<std::uint32_t>(ge - g), sharing.size(), 0};
                if (!sharedMaps.empty())
                    for (std::size_t k = g + 1; k < ge; ++k) {
                        const std::vector<DataExtent>* map = mapOf(order[k]);
                        if (map == nullptr) continue;
                        for (std::size_t j = g; j < k; ++j)
                            if (const std::vector<DataExtent>* earlier = mapOf(order[j]); earlier != nullptr && *earlier == *map) {
                                sharing.emplace_back(k, static_cast<std::uint32_t>(j - g));
                                ++f.shared;
                                break;
                            }
                    }
                f.wasted = bucket.size * static_cast<std::int64_t>(f.count - 1 - f.shared);
                found.push_back(f);
                copies += ge - g;
            }
            g = ge;
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.wasted > b.wasted; });
    report.groups.reserve(found.size());
    report.copies.reserve(copies);
    std::size_t nameBytes = 0;
    for (const Found& f : found)
        for (std::size_t k = f.begin; k < f.begin + f.count; ++k) nameBytes += nameOf(all[order[k]]).size() + 1;
    report.names.reserve(nameBytes);
    wasted = 0;  // again, without the data copies already share
    for (const Found& f : found) {
        const Bucket& bucket = *buckets[f.bucket];
        report.groups.push_back({bucket.size, digest[order[f.begin]], report.copies.size(), f.count, f.shared});
        wasted += f.wasted;
        for (std::size_t s = f.sharing; s < f.sharing + f.shared; ++s)
            report.sharing.push_back({report.copies.size() + (sharing[s].first - f.begin), sharing[s].second});
        for (std::size_t k = f.begin; k < f.begin + f.count; ++k) {
            const std::uint32_t m = order[k];
            const Candidate& c = all[m];
            report.copies.push_back({report.names.size(), c.folder, c.device, c.inode, seen[m].changedNs, seen[m].modifiedNs});
            report.names += nameOf(c);
            report.names += '\0';
        }
    }
    report.folderPaths = std::move(catalog.folderPaths);
    report.folderEnds = std::move(catalog.folderEnds);
    report.devices = std::move(catalog.devices);
    report.scanned = scanned.load();
    report.wasted = wasted;
    report.excluded = excluded;
    report.unreadable = std::move(unreadable);
    context.progress("dupes", "", report.scanned, wasted, true);
    report.cancelled = context.isCancelled();
    return report;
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
    return protocol::Compact<protocol::Duplicates>(
        std::make_shared<const DuplicateReport>(std::move(std::get<DuplicateReport>(found))), &duplicatesAnswer);
}

}  // namespace velarin::scan
