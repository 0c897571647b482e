#include "host/scan/duplicates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

std::string lastComponent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Member {
    std::string path;
    std::optional<std::string> partial;
    std::optional<std::string> full;
};

// Files of one size, by path.
struct Bucket {
    std::int64_t size = 0;
    std::vector<Member> files;
    std::atomic<int> unhashed{0};  // full digests still to compute
    bool finished = false;
    wire::List groups;
};

}  // namespace

std::optional<std::string> hashFile(const std::string& path, std::optional<std::int64_t> limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    FileDescriptor file{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;  // swapped for a pipe or device
    std::int64_t remaining = limit ? *limit : std::numeric_limits<std::int64_t>::max();
#if defined(POSIX_FADV_SEQUENTIAL)
    if (remaining > kChunkBytes) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a wider read-ahead
#endif

    thread_local std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunkBytes));
    thread_local DigestContext digest;
    if (digest.ctx == nullptr || EVP_DigestInit_ex(digest.ctx, EVP_sha256(), nullptr) != 1) return std::nullopt;
    while (remaining > 0) {
        ssize_t n = ::read(fd, buffer.data(), static_cast<std::size_t>(std::min(remaining, kChunkBytes)));
        if (n < 0 && errno == EINTR) continue;
        // A read error would make a digest of part of the file, which could match another file's.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        EVP_DigestUpdate(digest.ctx, buffer.data(), static_cast<std::size_t>(n));
        remaining -= n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.ctx, md, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kHex[md[i] >> 4];
        text[2 * i + 1] = kHex[md[i] & 15];
    }
    return text;
}

wire::Value scanDuplicates(const std::string& root, std::int64_t minSize, const std::string& home,
                           OperationContext& context) {
    const bool rootIsHome = root == home;
    const int threads = Walker::defaultThreads();
    auto cancelled = [&context] { return context.isCancelled(); };

    // Stage 1: every regular file of at least minSize, from a walk shared between threads.
    struct Found {
        std::int64_t size;
        std::string path;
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
        finds[static_cast<std::size_t>(entry.worker())].files.push_back({size, entry.path()});
        if (count % kProgressEvery == 0) context.progress("dupes", entry.path(), count, 0, false);
        return Walker::Step::Continue;
    });
    if (!walked) return wire::Map{{"groups", wire::List{}}, {"scanned", 0}};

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
                auto bucket = std::make_unique<Bucket>();
                bucket->size = all[i].size;
                for (std::size_t k = i; k < end; ++k) bucket->files.push_back({std::move(all[k].path), {}, {}});
                buckets.push_back(std::move(bucket));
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
                for (const Member* m : same) {
                    struct stat st {};
                    std::int64_t modified = ::lstat(m->path.c_str(), &st) == 0 ? modificationTime(st) : 0;
                    files.push_back(wire::Map{{"path", m->path},
                                              {"name", lastComponent(m->path)},
                                              {"size", bucket.size},
                                              {"modified", modified}});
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

    // Stage 2: the first 64 KiB of every file that shares its size.
    std::vector<std::pair<Bucket*, Member*>> jobs;
    for (auto& bucket : buckets)
        for (Member& m : bucket->files) jobs.emplace_back(bucket.get(), &m);
    parallelFor(jobs.size(), threads, [&](std::size_t i) {
        if (!cancelled()) jobs[i].second->partial = hashFile(jobs[i].second->path, kPrefixBytes);
    });

    // Stage 3: whole files, only where the first 64 KiB matched another file of the bucket.
    jobs.clear();
    for (auto& bucket : buckets) {
        std::map<std::string_view, int> partialCounts;
        for (const Member& m : bucket->files)
            if (m.partial) ++partialCounts[*m.partial];
        for (Member& m : bucket->files) {
            if (m.partial && partialCounts[*m.partial] > 1) {
                jobs.emplace_back(bucket.get(), &m);
                ++bucket->unhashed;
            }
        }
        if (bucket->unhashed == 0 && !cancelled()) finish(*bucket, true);
    }
    parallelFor(jobs.size(), threads, [&](std::size_t i) {
        if (cancelled()) return;
        auto [bucket, member] = jobs[i];
        member->full = hashFile(member->path);
        if (bucket->unhashed.fetch_sub(1) == 1) finish(*bucket, true);
    });
    // After a cancel: the groups of what was fully hashed before it.
    for (auto& bucket : buckets)
        if (!bucket->finished && bucket->unhashed < static_cast<int>(bucket->files.size())) finish(*bucket, false);

    wire::List groups;
    for (auto& bucket : buckets)
        std::move(bucket->groups.begin(), bucket->groups.end(), std::back_inserter(groups));
    sortBySizeDescending(groups, "wasted");
    context.progress("dupes", "", scanned.load(), wasted, true);
    return wire::Map{{"groups", std::move(groups)},
                     {"scanned", scanned.load()},
                     {"wasted", wasted},
                     {"cancelled", context.isCancelled()}};
}

}  // namespace velarin::scan
