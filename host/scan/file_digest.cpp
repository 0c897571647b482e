#include "host/scan/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "host/core/scanned_file.h"

namespace velarin::scan {
namespace {

constexpr std::int64_t kDigestChunkBytes = 1 << 20;

struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }  // a close failure changes nothing for a file only read
};

// Opens a regular file for reading without following a link; -1 when that is not possible (also when
// it was swapped for a pipe or a device since the walk, or, given `expected`, for another file). `st`
// receives the file's status.
int openRegular(int dirFd, const std::string& path, bool wholeFile, const FileKey* expected, struct stat& st) {
    int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (expected != nullptr && FileKey{st.st_dev, st.st_ino} != *expected)) {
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
    if (!buffers[which]) buffers[which] = std::make_unique_for_overwrite<unsigned char[]>(kDigestChunkBytes);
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

std::atomic<DigestCache*> cacheInUse{nullptr};

// A file read in one go costs about what looking it up costs (measured on a million files of a few KiB:
// a second search with them cached took longer than one without), so only larger files are cached.
bool worthCaching(std::int64_t size) { return size > DigestCache::kPartialBytes; }

// What the cache knows of the file open as `st` for a read of `limit` bytes (none: all of it): the
// digest of the whole when the read would take all of it, of the first 64 KiB when it would take those.
std::optional<Sha256> cachedDigest(const struct stat& st, std::optional<std::int64_t> limit) {
    DigestCache* cache = cacheInUse.load(std::memory_order_acquire);
    const auto size = static_cast<std::int64_t>(st.st_size);
    if (cache == nullptr || !worthCaching(size)) return std::nullopt;
    const bool all = !limit || *limit >= size;
    if (!all && *limit != DigestCache::kPartialBytes) return std::nullopt;
    std::optional<DigestCache::Known> known = cache->find(identityOf(st), size);
    if (!known) return std::nullopt;
    return all ? known->full : known->partial;
}

// Gives the cache what a read of `limit` bytes (none: all) found of the file that was `st` throughout.
void rememberDigest(const struct stat& st, std::optional<std::int64_t> limit, bool readAll, const Sha256& digest) {
    DigestCache* cache = cacheInUse.load(std::memory_order_acquire);
    const auto size = static_cast<std::int64_t>(st.st_size);
    if (cache == nullptr || !worthCaching(size)) return;
    DigestCache::Known known;
    if (readAll) known.full = digest;
    if (readAll ? size <= DigestCache::kPartialBytes : limit == DigestCache::kPartialBytes) known.partial = digest;
    if (known.full || known.partial) cache->remember(identityOf(st), size, known);
}

std::optional<Sha256> finalDigest(EVP_MD_CTX* ctx) {
    Sha256 md{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, md.data(), &length) != 1 || length != md.size()) return std::nullopt;
    return md;
}

}  // namespace

DigestCacheScope::DigestCacheScope(DigestCache* cache) { cacheInUse.store(cache, std::memory_order_release); }
DigestCacheScope::~DigestCacheScope() { cacheInUse.store(nullptr, std::memory_order_release); }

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
    std::optional<Sha256> digest = digestOf(path, {.limit = limit});
    if (!digest) return std::nullopt;
    return hexDigest(*digest);
}

std::optional<Sha256> digestOfSamePair(const std::string& pathA, const FileKey& a, struct stat& seenA,
                                       const std::string& pathB, const FileKey& b, struct stat& seenB) {
    int fdA = openRegular(AT_FDCWD, pathA, true, &a, seenA);
    if (fdA < 0) return std::nullopt;
    FileDescriptor fileA{fdA};
    int fdB = openRegular(AT_FDCWD, pathB, true, &b, seenB);
    if (fdB < 0) return std::nullopt;
    FileDescriptor fileB{fdB};
    // Both known as they are: equal digests stand for equal bytes.
    if (std::optional<Sha256> knownA = cachedDigest(seenA, std::nullopt)) {
        if (std::optional<Sha256> knownB = cachedDigest(seenB, std::nullopt))
            return *knownA == *knownB ? knownA : std::nullopt;
    }
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* bufA = chunkBuffer(0);
    unsigned char* bufB = chunkBuffer(1);
    for (;;) {
        ssize_t nA = readChunk(fdA, bufA, kDigestChunkBytes);
        ssize_t nB = readChunk(fdB, bufB, kDigestChunkBytes);
        if (nA < 0 || nB < 0 || nA != nB || std::memcmp(bufA, bufB, static_cast<std::size_t>(nA)) != 0)
            return std::nullopt;
        if (nA == 0) break;
        EVP_DigestUpdate(ctx, bufA, static_cast<std::size_t>(nA));
    }
    if (!unchangedWhileRead(fdA, seenA) || !unchangedWhileRead(fdB, seenB)) return std::nullopt;
    std::optional<Sha256> digest = finalDigest(ctx);
    if (digest) {
        rememberDigest(seenA, std::nullopt, true, *digest);
        rememberDigest(seenB, std::nullopt, true, *digest);
    }
    return digest;
}

std::optional<Sha256> digestOf(const std::string& path, const DigestRead& how, DigestSeen* seen) {
    return digestAt(AT_FDCWD, path, how, seen);
}

std::optional<Sha256> digestAt(int dirFd, const std::string& name, const DigestRead& how, DigestSeen* seen) {
    std::int64_t remaining = how.limit ? *how.limit : std::numeric_limits<std::int64_t>::max();
    DigestSeen own;
    DigestSeen& out = seen != nullptr ? *seen : own;
    int fd = openRegular(dirFd, name, remaining > kDigestChunkBytes, how.expected, out.st);
    if (fd < 0) return std::nullopt;
    FileDescriptor file{fd};
    if (std::optional<Sha256> known = cachedDigest(out.st, how.limit)) {
        // Read before with exactly this status: the same bytes.
        out.whole = !how.limit || *how.limit >= static_cast<std::int64_t>(out.st.st_size);
        if (how.opened) how.opened(fd, out.st);
        return known;
    }
    EVP_MD_CTX* ctx = freshDigest();
    if (ctx == nullptr) return std::nullopt;
    unsigned char* buffer = chunkBuffer(0);
    std::int64_t total = 0;
    bool ended = false;
    while (remaining > 0) {
        ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min(remaining, kDigestChunkBytes)));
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
    const bool caching = cacheInUse.load(std::memory_order_relaxed) != nullptr;
    bool unchanged = false;
    if (seen != nullptr || how.mustBeUnchanged || caching) {
        unchanged = unchangedWhileRead(fd, out.st);
        if (how.mustBeUnchanged && !unchanged) return std::nullopt;
        // All of it was read when the reading stopped at its end, or took exactly its length.
        out.whole = unchanged && (ended || total == static_cast<std::int64_t>(out.st.st_size));
    }
    if (how.opened) how.opened(fd, out.st);
    std::optional<Sha256> digest = finalDigest(ctx);
    if (digest && unchanged) rememberDigest(out.st, how.limit, out.whole, *digest);
    return digest;
}

}  // namespace velarin::scan
