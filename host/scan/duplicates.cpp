#include "host/scan/duplicates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/platform/paths.h"
#include "host/scan/scan_report.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"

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
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

struct Member {
    std::string path;
    Identity identity;
    std::optional<std::string> partial;
    std::optional<std::string> full;
    struct stat seen {};  // the file as its full digest was taken, when `full` is set
};

// Files of one size, by path.
struct Bucket {
    std::int64_t size = 0;
    std::vector<Member> files;
    std::atomic<int> unhashed{0};  // full-digest jobs still to run
    bool finished = false;
    wire::List groups;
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

std::vector<unsigned char>& chunkBuffer(int which) {
    thread_local std::vector<unsigned char> buffers[2] = {std::vector<unsigned char>(kChunkBytes),
                                                          std::vector<unsigned char>(kChunkBytes)};
    return buffers[which];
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

std::optional<std::string> finalHex(EVP_MD_CTX* ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, md, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kHex[md[i] >> 4];
        text[2 * i + 1] = kHex[md[i] & 15];
    }
    return text;
}

// The full digest of two files when their bytes are the same, nothing when they differ or either cannot
// be read. Equal bytes are exactly what equal digests stand for; comparing lets one digest serve for
// both, and a pair that differs stops at the first different chunk. Each file's status as read goes to
// its `seen`.
std::optional<std::string> digestOfSamePair(Member& a, Member& b) {
    int fdA = openRegular(a.path, true, &a.identity, &a.seen);
    if (fdA < 0) return std::nullopt;
    FileDescriptor fileA{fdA};
    int fdB = openRegular(b.path, true, &b.identity, &b.seen);
    if (fdB < 0) return std::nullopt;
    FileDescriptor fileB{fdB};
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* bufA = chunkBuffer(0).data();
    unsigned char* bufB = chunkBuffer(1).data();
    for (;;) {
        ssize_t nA = readChunk(fdA, bufA, kChunkBytes);
        ssize_t nB = readChunk(fdB, bufB, kChunkBytes);
        if (nA < 0 || nB < 0 || nA != nB || std::memcmp(bufA, bufB, static_cast<std::size_t>(nA)) != 0)
            return std::nullopt;
        if (nA == 0) break;
        EVP_DigestUpdate(ctx, bufA, static_cast<std::size_t>(nA));
    }
    if (!unchangedWhileRead(fdA, a.seen) || !unchangedWhileRead(fdB, b.seen)) return std::nullopt;
    return finalHex(ctx);
}

// The digest of the file at `path`, when it is still the file `expected` names (any file without it).
// With `seen`, the file's status as read, and nothing when it changed while it was read.
std::optional<std::string> digestOf(const std::string& path, std::optional<std::int64_t> limit, const Identity* expected,
                                    struct stat* seen = nullptr) {
    std::int64_t remaining = limit ? *limit : std::numeric_limits<std::int64_t>::max();
    int fd = openRegular(path, remaining > kChunkBytes, expected, seen);
    if (fd < 0) return std::nullopt;
    FileDescriptor file{fd};
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* buffer = chunkBuffer(0).data();
    while (remaining > 0) {
        ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min(remaining, kChunkBytes)));
        if (n < 0 && errno == EINTR) continue;
        // A read error would make a digest of part of the file, which could match another file's.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
        remaining -= n;
    }
    if (seen != nullptr && !unchangedWhileRead(fd, *seen)) return std::nullopt;
    return finalHex(ctx);
}

}  // namespace

std::optional<std::string> hashFile(const std::string& path, std::optional<std::int64_t> limit) {
    return digestOf(path, limit, nullptr);
}

wire::Value scanDuplicates(const std::string& rootAsGiven, std::int64_t minSize, const std::string& home,
                           OperationContext& context) {
    const bool rootIsHome = rootAsGiven == home;
    // Resolved once: no path reported below has a link in its parent chain.
    const std::string root = platform::resolvedPath(rootAsGiven);
    const int threads = Walker::defaultThreads();
    auto cancelled = [&context] { return context.isCancelled(); };

    // Stage 1: every regular file of at least minSize, from a walk shared between threads.
    struct Found {
        std::int64_t size;
        std::string path;
        Identity identity;
    };
    struct alignas(64) Finds {
        std::vector<Found> files;
    };
    std::vector<Finds> finds(static_cast<std::size_t>(threads));
    std::atomic<std::int64_t> scanned{0};
    Walker walker({.skipHidden = true, .skipPackageDescendants = true, .cancelled = cancelled, .threads = threads});
    bool walked = walker.walk(root, [&](WalkEntry& entry) {
        if (entry.type() == EntryType::Directory) {
            std::string_view name = entry.name();
            if (rootIsHome && entry.depth() == 1 && name == "Library") return Walker::Step::SkipChildren;
            if (skippedDirNames().contains(name)) return Walker::Step::SkipChildren;
            return Walker::Step::Continue;
        }
        if (entry.type() != EntryType::File) return Walker::Step::Continue;
        const struct stat* st = entry.stat();
        if (st == nullptr || !S_ISREG(st->st_mode)) return Walker::Step::Continue;
        std::int64_t count = scanned.fetch_add(1, std::memory_order_relaxed) + 1;
        const auto size = static_cast<std::int64_t>(st->st_size);
        if (size < minSize) return Walker::Step::Continue;
        finds[static_cast<std::size_t>(entry.worker())].files.push_back(
            {size, entry.path(), Identity{st->st_dev, st->st_ino}});
        if (count % kProgressEvery == 0) context.progress("dupes", entry.path(), count, 0, false);
        return Walker::Step::Continue;
    });
    if (!walked) return rootErrorAnswer(rootAsGiven, walker.rootError());

    // Buckets of two or more files of one size, largest size first so a cancel keeps the weightiest.
    std::vector<Found> all;
    for (Finds& f : finds) std::move(f.files.begin(), f.files.end(), std::back_inserter(all));
    std::sort(all.begin(), all.end(),
              [](const Found& a, const Found& b) { return a.size != b.size ? a.size > b.size : a.path < b.path; });
    std::vector<std::unique_ptr<Bucket>> buckets;
    if (!walker.wasCancelled()) {
        for (std::size_t i = 0; i < all.size();) {
            std::size_t end = i;
            while (end < all.size() && all[end].size == all[i].size) ++end;
            if (end - i > 1) {
                // Paths that lead to one file (hard links, a folder bind-mounted inside the root) are that
                // file once, under the first of its paths: deleting the others would delete it.
                auto bucket = std::make_unique<Bucket>();
                bucket->size = all[i].size;
                std::set<Identity> seen;
                for (std::size_t k = i; k < end; ++k)
                    if (seen.insert(all[k].identity).second)
                        bucket->files.push_back({std::move(all[k].path), all[k].identity, {}, {}});
                if (bucket->files.size() > 1) buckets.push_back(std::move(bucket));
            }
            i = end;
        }
    }
    all.clear();
    all.shrink_to_fit();

    std::mutex resultLock;  // guards the totals below and each bucket's groups
    std::int64_t wasted = 0;
    std::int64_t processed = 0;

    // Groups a bucket's files by partial digest, then by full digest, with what has been hashed.
    auto finish = [&](Bucket& bucket, bool report) {
        std::map<std::string_view, std::vector<const Member*>> byPartial;
        for (const Member& m : bucket.files)
            if (m.partial) byPartial[*m.partial].push_back(&m);
        std::lock_guard lock(resultLock);
        if (bucket.finished) return;
        bucket.finished = true;
        for (auto& [partial, members] : byPartial) {
            std::map<std::string_view, std::vector<const Member*>> byFull;
            for (const Member* m : members)
                if (m->full) byFull[*m->full].push_back(m);
            for (auto& [digest, same] : byFull) {
                if (same.size() < 2) continue;
                std::sort(same.begin(), same.end(), [](const Member* a, const Member* b) { return a->path < b->path; });
                wire::List files;
                // Each copy as it was read, so that a deletion can tell it is still that file, unchanged.
                for (const Member* m : same) {
                    const FileIdentity identity = identityOf(m->seen);
                    files.push_back(wire::Map{{"path", m->path},
                                              {"name", platform::lastPathComponent(m->path)},
                                              {"size", bucket.size},
                                              {"modified", modificationTime(m->seen)},
                                              {"device", identity.device},
                                              {"inode", identity.inode},
                                              {"changedNs", identity.changedNs},
                                              {"modifiedNs", identity.modifiedNs}});
                }
                std::int64_t groupWaste = bucket.size * static_cast<std::int64_t>(same.size() - 1);
                wasted += groupWaste;
                bucket.groups.push_back(wire::Map{{"size", bucket.size},
                                                  {"hash", std::string(digest)},
                                                  {"files", std::move(files)},
                                                  {"wasted", groupWaste}});
            }
        }
        ++processed;
        if (report) context.progress("dupes", bucket.files.front().path, processed, wasted, false);
    };

    // Stage 2: the first 64 KiB of every file that shares its size. Progress counts the files read so far.
    std::vector<std::pair<Bucket*, Member*>> jobs;
    for (auto& bucket : buckets)
        for (Member& m : bucket->files) jobs.emplace_back(bucket.get(), &m);
    std::atomic<std::int64_t> started{0};
    parallelFor(jobs.size(), threads, [&](std::size_t i) {
        if (cancelled()) return;
        Member& m = *jobs[i].second;
        context.progress("dupes", m.path, started.fetch_add(1, std::memory_order_relaxed) + 1, 0, false);
        m.partial = digestOf(m.path, kPrefixBytes, &m.identity);
    });

    // Stage 3: whole files, only where the first 64 KiB matched another file of the bucket. A partial
    // group of two is one job that compares the pair while digesting one of them.
    struct FullJob {
        Bucket* bucket;
        Member* first;
        Member* second;  // set for a pair
    };
    std::vector<FullJob> fullJobs;
    for (auto& bucket : buckets) {
        const std::size_t before = fullJobs.size();
        std::map<std::string_view, std::vector<Member*>> byPartial;
        for (Member& m : bucket->files)
            if (m.partial) byPartial[*m.partial].push_back(&m);
        for (auto& [partial, members] : byPartial) {
            if (members.size() == 2) fullJobs.push_back({bucket.get(), members[0], members[1]});
            else if (members.size() > 2)
                for (Member* m : members) fullJobs.push_back({bucket.get(), m, nullptr});
        }
        bucket->unhashed = static_cast<int>(fullJobs.size() - before);
        if (bucket->unhashed == 0 && !cancelled()) finish(*bucket, true);
    }
    parallelFor(fullJobs.size(), threads, [&](std::size_t i) {
        if (cancelled()) return;
        const FullJob& job = fullJobs[i];
        {
            // A bucket of many large copies takes long to finish: the file being read is news meanwhile.
            std::lock_guard lock(resultLock);
            context.progress("dupes", job.first->path, processed, wasted, false);
        }
        if (job.second != nullptr) job.first->full = job.second->full = digestOfSamePair(*job.first, *job.second);
        else job.first->full = digestOf(job.first->path, std::nullopt, &job.first->identity, &job.first->seen);
        if (job.bucket->unhashed.fetch_sub(1) == 1) finish(*job.bucket, true);
    });
    // After a cancel: the groups of what was fully hashed before it.
    for (auto& bucket : buckets)
        if (!bucket->finished) finish(*bucket, false);

    wire::List groups;
    for (auto& bucket : buckets)
        std::move(bucket->groups.begin(), bucket->groups.end(), std::back_inserter(groups));
    sortBySizeDescending(groups, "wasted");
    context.progress("dupes", "", scanned.load(), wasted, true);
    return wire::Map{{"groups", std::move(groups)},
                     {"scanned", scanned.load()},
                     {"wasted", wasted},
                     {"unreadable", unreadableValue(walker.unreadable())},
                     {"cancelled", context.isCancelled()}};
}

}  // namespace velarin::scan
