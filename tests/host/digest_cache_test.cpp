// The duplicate search takes a digest from the cache only for a file whose status is exactly the one
// the digest was read with. The cache here answers a digest of its own choosing for the statuses it was
// told: a group the bytes do not make shows that it served; a file changed since is read instead.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "host/core/scanned_file.h"
#include "host/scan/duplicates.h"
#include "host/scan/file_digest.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"

namespace velarin::scan {
namespace {

// Answers `claimed` for every status it was primed with, and records what the search taught it.
class ClaimingCache final : public DigestCache {
public:
    std::optional<Known> find(const protocol::FileIdentity& id, std::int64_t size) override {
        std::lock_guard lock(mutex);
        if (!primed.contains(keyOf(id, size))) return std::nullopt;
        ++served;
        return Known{claimed, claimed};
    }
    void remember(const protocol::FileIdentity& id, std::int64_t size, const Known&) override {
        std::lock_guard lock(mutex);
        learnt.insert(keyOf(id, size));
    }
    void prime(const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        primed.insert(keyOf(identityOf(st), st.st_size));
    }
    static std::string keyOf(const protocol::FileIdentity& id, std::int64_t size) {
        return std::to_string(id.device) + ":" + std::to_string(id.inode) + ":" + std::to_string(size) + ":" +
               std::to_string(id.changedNs) + ":" + std::to_string(id.modifiedNs);
    }
    ContentDigest claimed = [] {
        ContentDigest d{};
        d.fill(7);
        return d;
    }();
    std::set<std::string> primed, learnt;
    int served = 0;
    std::mutex mutex;
};

std::size_t groupsFound(const std::string& root, DigestCache* cache) {
    velarin::testing::RecordingContext context;
    const DigestCacheScope scope(cache);
    auto found = findDuplicates(root, 1, "/nowhere", context);
    return std::holds_alternative<DuplicateReport>(found) ? std::get<DuplicateReport>(found).groups.size() : 99;
}

void writeBytes(const std::string& path, std::size_t size, char fill) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, fill);
}

TEST(DigestCacheUse, ServesOnlyTheExactStatusItKnows) {
    struct Case {
        const char* name;
        std::size_t size;  // one read, or a first block and then the whole
        bool changeAfterPriming;
        std::size_t groups;
    };
    const Case cases[] = {
        {"unchanged: the cache serves both digests", 200'000, false, 1},
        {"rewritten with its modification time put back: read again", 200'000, true, 0},
        // One read costs what a look-up costs: never cached.
        {"read in one go: read again", 3000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velarin::testing::Sandbox box;
        const std::string a = box.path("a"), b = box.path("b");
        writeBytes(a, c.size, 'a');
        writeBytes(b, c.size, 'b');  // the same size, other bytes: no group unless the cache says so
        ClaimingCache cache;
        cache.prime(a);
        cache.prime(b);
        if (c.changeAfterPriming) {
            struct stat before {};
            ::lstat(b.c_str(), &before);
            ::usleep(10'000);
            writeBytes(b, c.size, 'c');
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        EXPECT_EQ(groupsFound(box.root(), &cache), c.groups);
        if (c.changeAfterPriming) {
            EXPECT_FALSE(cache.learnt.empty()) << "what was read is taught";
        }
    }
}

TEST(DigestCacheUse, WithoutACacheEveryFileIsRead) {
    velarin::testing::Sandbox box;
    writeBytes(box.path("a"), 200'000, 'a');
    writeBytes(box.path("b"), 200'000, 'b');
    ClaimingCache cache;
    cache.prime(box.path("a"));
    cache.prime(box.path("b"));
    EXPECT_EQ(groupsFound(box.root(), nullptr), 0u);
    EXPECT_EQ(cache.served, 0);
}

}  // namespace
}  // namespace velarin::scan
