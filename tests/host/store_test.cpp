// The store of what Velarin remembers: private files, write-ahead mode shared by two processes, damaged
// and newer files set aside, the bounds of the history, and what counts as a change.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/store/analysis_store.h"
#include "host/store/changes.h"
#include "host/store/database.h"
#include "host/store/hash_cache.h"
#include "host/store/history.h"
#include "host/store/store_folders.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"

namespace velarin::store {
namespace {

using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;

// Gives each test its own sandbox, store folder and list of notices. The folder is computed from
// the sandbox, so the sandbox has to be declared before it.
struct StoreTest : ::testing::Test {
    Sandbox sandbox;
    std::string folder = sandbox.path("state/velarin");
    std::vector<std::string> notices;

    // Can be called repeatedly in one test to reopen the same folder, as a later run of the
    // program would. The notices from every opening gather in the one vector, so a test that
    // counts them must clear it between cases.
    std::unique_ptr<AnalysisStore> openStore() {
        return AnalysisStore::open(folder, [this](const std::string& line) { notices.push_back(line); });
    }
    // An analysis of depth 2 with nothing excluded. Tests that need another depth, other
    // exclusions or a forgetFolder set those fields on the result.
    static Analysis analysisOf(const std::string& root, std::int64_t takenMs, std::vector<FolderSize> folders,
                               std::string tree = "tree") {
        return {root, 2, exclusionsKey({}), takenMs, std::move(tree), std::move(folders)};
    }
    std::vector<std::string> setAsideFiles() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // The dot at the end matters: it picks out files set aside under a longer name, but
            // not analyses.db itself nor its -wal and -shm companions.
            if (name.starts_with("analyses.db.")) out.push_back(name);
        }
        return out;
    }
};

// The permission bits, with setuid, setgid and sticky included. A missing file gives 0, which
// fails any comparison with a real mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(StoreTest, FoldersAreMadePrivateAndFilesReadableOnlyByTheUser) {
    // The umask belongs to the whole process, so it is put back as soon as the store is open.
    const mode_t old = ::umask(0);  // nothing narrows the modes but the store itself
    auto store = openStore();
    ::umask(old);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->save(analysisOf("/data", 1000, {{"", 10}})));
    EXPECT_EQ(modeOf(sandbox.path("state")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // Looked at while the store is still open, since SQLite normally removes the -wal and -shm
    // files when the last connection closes.
    for (const char* name : {"analyses.db", "analyses.db-wal", "analyses.db-shm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u);
    }
}

TEST_F(StoreTest, ModesTheUserChoseAreLeftAsTheyAre) {
    // The folder exists before the store does, with group access that the store must not take
    // away. The database made inside it is private all the same.
    sandbox.dir("state/velarin");
    ::chmod(folder.c_str(), 0750);
    const mode_t old = ::umask(0);
    auto store = openStore();
    ::umask(old);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_EQ(modeOf(folder + "/analyses.db"), 0600u);
}

TEST_F(StoreTest, FoldersFollowTheBaseDirectoryVariables) {
    {
        // The trailing slash on the state folder must not turn into a double slash in the result.
        ScopedEnv env{{"XDG_STATE_HOME", "/x/state/"}, {"XDG_CACHE_HOME", "/x/cache"}};
        EXPECT_EQ(stateFolder("/home/u"), "/x/state/velarin");
        EXPECT_EQ(cacheFolder("/home/u"), "/x/cache/velarin");
    }
    ScopedEnv relative{{"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", ""}};  // ignored: not absolute
    EXPECT_EQ(stateFolder("/home/u"), "/home/u/.local/state/velarin");
    EXPECT_EQ(cacheFolder("/home/u"), "/home/u/.cache/velarin");
}

// A file that is not a database, one whose pages are broken, and one from a later version: each is
// moved aside with one line saying so, and what is saved next is kept.
TEST_F(StoreTest, AnUnusableFileIsSetAsideAndStartedAfresh) {
    // One way to make the file unusable: spoil is given the path of the closed database, and says
    // is a piece of text the notice must contain.
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> spoil;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& file) { std::ofstream(file) << std::string(5000, 'x'); }, "damaged"},
        {"pages overwritten",
         [](const std::string& file) {
             // The header survives; every page after the first is noise.
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             // The first 4096 bytes stay as they were, so the file still begins like a database
             // and the trouble lies further in.
             f.seekp(4096);
             f << std::string(60000, '\x5a');
         },
         "damaged"},
        {"newer version",
         [](const std::string& file) {
             // user_version is a number SQLite keeps in the file for the application's own use.
             // The content stays intact, so only the version gives a reason to set the file aside.
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a folder, so that set-aside files and notices from the case
        // before are not counted.
        std::filesystem::remove_all(folder);
        notices.clear();
        {
            auto store = openStore();
            ASSERT_NE(store, nullptr);
            std::vector<FolderSize> many;
            // Three thousand folders make the file far larger than one page, so the noise written
            // from byte 4096 on lands on real data.
            for (int i = 0; i < 3000; ++i) many.push_back({"folder" + std::to_string(i), i});
            ASSERT_TRUE(store->save(analysisOf("/data", 1000, many)));
        }
        // Without this, a leftover write-ahead log could be replayed over the spoiled file and
        // mend part of it. Removing a file that is not there is no error.
        for (const char* part : {"-wal", "-shm"}) std::filesystem::remove(folder + "/analyses.db" + part);
        c.spoil(folder + "/analyses.db");

        auto store = openStore();
        ASSERT_NE(store, nullptr);
        // Damage inside the pages shows only when they are read.
        store->latestTree("/data", 0, exclusionsKey({}));
        // The save has to succeed whether the damage came to light on opening or on the read just
        // before.
        EXPECT_TRUE(store->save(analysisOf("/data", 2000, {{"", 5}}, "fresh")));
        // One line in all, although the file is opened, read and written by now.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(c.says), std::string::npos) << notices[0];
        EXPECT_EQ(setAsideFiles().size(), 1u);
        const auto tree = store->latestTree("/data", 0, exclusionsKey({}));
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(tree->tree, "fresh");
        // The analysis taken at 1000 went with the old file, so only the new one is listed.
        EXPECT_EQ(store->history("/data"), std::vector<std::int64_t>{2000});
    }
}

// The window and a command in a terminal save at the same time: neither fails, nothing is lost.
TEST_F(StoreTest, TwoProcessesWriteAtOnce) {
    // The temporary store closes at the end of this statement, before the fork. An SQLite
    // connection must not be carried into a child process.
    openStore();  // the schema exists before the two start
    constexpr int kEach = 40;
    // Runs in the child and opens a store of its own there. The return value becomes the exit
    // status: 0 when all the saves succeeded, 1 at the first failure.
    auto writeMany = [this](const std::string& root) {
        auto store = openStore();
        if (!store) return 1;
        for (int i = 0; i < kEach; ++i) {
            std::vector<FolderSize> folders;
            for (int f = 0; f < 200; ++f) folders.push_back({"d" + std::to_string(f), i * f});
            if (!store->save(analysisOf(root, 1000 + i, folders))) return 1;
        }
        return 0;
    };
    std::vector<pid_t> children;
    for (const char* root : {"/one", "/two"}) {
        const pid_t pid = ::fork();
        // _exit ends the child here without running destructors or exit handlers copied from the
        // parent, and keeps it from going on round the loop to fork again.
        if (pid == 0) ::_exit(writeMany(root));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The first half catches a child killed by a signal, which has no exit status to look at.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = openStore();
    for (const char* root : {"/one", "/two"}) {
        SCOPED_TRACE(root);
        // Each child saved 40, more than the recent ones kept. The times 1000 to 1039 ms all fall
        // in one month, so the monthly rule adds none on top.
        EXPECT_EQ(store->history(root).size(), std::min<std::size_t>(kEach, kRecentAnalyses));
        // Nothing was taken at 1040, so this has to find an analysis from before the time asked
        // for. All 200 folders must be there, with d0 among them, whose size is 0 in every save.
        const auto last = store->earlier(root, exclusionsKey({}), 1000 + kEach);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->folders.size(), 200u);
    }
    // Covers the parent's openings only: a child adds to its own copy of the vector, which ends
    // with it.
    EXPECT_TRUE(notices.empty());
}

TEST_F(StoreTest, PathsAreStoredAsTheyAreWhateverTheirBytes) {
    auto store = openStore();
    // Quotes, a semicolon and a comment mark would change a statement pasted together from text,
    // and the last two bytes are not valid UTF-8.
    const std::string odd = "/data/it's \"quoted\"; DROP TABLE roots; --\xff\xfe";
    // The length is given for the last name because a plain literal would end at the NUL: 3
    // letters, the NUL and 6 letters make 10 bytes.
    const std::vector<FolderSize> folders = {{"", 30}, {"a'b", 10}, {std::string("nul\0inside", 10), 20}};
    ASSERT_TRUE(store->save(analysisOf(odd, 1000, folders)));
    const auto found = store->earlier(odd, exclusionsKey({}), 1000);
    ASSERT_TRUE(found.has_value());
    std::vector<FolderSize> read = found->folders;
    // Both lists are sorted by path, so the test does not depend on the order in which the store
    // returns folders.
    std::sort(read.begin(), read.end(), [](const FolderSize& a, const FolderSize& b) { return a.path < b.path; });
    std::vector<FolderSize> wanted = folders;
    std::sort(wanted.begin(), wanted.end(), [](const FolderSize& a, const FolderSize& b) { return a.path < b.path; });
    EXPECT_EQ(read, wanted);
}

TEST_F(StoreTest, TheTreeServesAsDeepOrShallowerAndOnlyWithTheSameExclusions) {
    auto store = openStore();
    Analysis deep = analysisOf("/data", 1000, {{"", 1}}, "deep");
    deep.depth = 5;
    Analysis shallow = analysisOf("/data", 2000, {{"", 1}}, "shallow");
    shallow.depth = 1;
    Analysis excluding = analysisOf("/data", 3000, {{"", 1}}, "excluding");
    excluding.depth = 1;
    excluding.exclusions = exclusionsKey({"node_modules"});
    ASSERT_TRUE(store->save(deep) && store->save(shallow) && store->save(excluding));
    // Both trees are deep enough for depth 1, so the newer one wins. For depth 3 only the older
    // tree of depth 5 will do, and for depth 6 there is none. The newest of all, taken at 3000, is
    // passed over because its exclusions differ.
    EXPECT_EQ(store->latestTree("/data", 1, exclusionsKey({}))->tree, "shallow");
    EXPECT_EQ(store->latestTree("/data", 3, exclusionsKey({}))->tree, "deep");
    EXPECT_FALSE(store->latestTree("/data", 6, exclusionsKey({})).has_value());
    EXPECT_EQ(store->latestTree("/data", 1, exclusionsKey({"node_modules"}))->tree, "excluding");
    EXPECT_FALSE(store->latestTree("/other", 0, exclusionsKey({})).has_value());
    // A newer deep tree replaces every shallower one.
    Analysis deeper = analysisOf("/data", 4000, {{"", 1}}, "deeper");
    deeper.depth = 5;
    ASSERT_TRUE(store->save(deeper));
    EXPECT_EQ(store->latestTree("/data", 1, exclusionsKey({}))->tree, "deeper");
}

// A folder the user excludes later leaves the history of the analyses made before, with what is below
// it, and no tree that may show it is kept.
TEST_F(StoreTest, WhatIsExcludedLaterIsForgottenFromEarlierAnalyses) {
    auto store = openStore();
    // The tree of depth 5 is the one at stake: the later save has depth 1, so it could not take
    // its place for deeper requests.
    Analysis deep = analysisOf("/data", 1000, {{"", 60}, {"keep", 10}, {"secret", 50}, {"secret/inner", 40}}, "deep tree");
    deep.depth = 5;
    ASSERT_TRUE(store->save(deep));
    Analysis now = analysisOf("/data", 2000, {{"", 10}, {"keep", 10}}, "shallow tree");
    now.depth = 1;
    // Paths are relative to the root analysed. The slash in the prefix keeps a sibling such as
    // secrets from being forgotten along with secret and what is below it.
    now.forgetFolder = [](const std::string& path) { return path == "secret" || path.starts_with("secret/"); };
    ASSERT_TRUE(store->save(now));
    const auto before = store->earlier("/data", exclusionsKey({}), 1000);
    ASSERT_TRUE(before.has_value());
    // The earlier analysis itself survives with its root entry and keep; secret and secret/inner
    // are gone from it.
    EXPECT_EQ(before->folders.size(), 2u);
    for (const FolderSize& f : before->folders) EXPECT_FALSE(f.path.starts_with("secret")) << f.path;
    EXPECT_FALSE(store->latestTree("/data", 5, exclusionsKey({})).has_value()) << "the deep tree showed it";
    EXPECT_EQ(store->latestTree("/data", 1, exclusionsKey({}))->tree, "shallow tree");
}

TEST(StoreHistory, KeepsTheLastThirtyAndOneAMonthForAYear) {
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    const std::int64_t now = 1'800'000'000'000;  // 2027-01-15
    std::vector<Taken> all;
    std::int64_t id = 0;
    // Two a day for the last 20 days, then one a week for two years.
    for (int d = 0; d < 20; ++d)
        for (int twice = 0; twice < 2; ++twice) all.push_back({++id, now - d * kDay - twice * 3600 * 1000});
    // Starts at three weeks, past the 20 days above, so all runs from newest to oldest. The
    // comparison of kept[i] with all[i] further down relies on that.
    for (int w = 3; w < 104; ++w) all.push_back({++id, now - w * 7 * kDay});
    // The result holds the ids to drop, so what is kept has to be worked out as the rest.
    const std::vector<std::int64_t> forget = analysesToForget(all, now);
    std::vector<Taken> kept;
    for (const Taken& t : all)
        if (std::find(forget.begin(), forget.end(), t.id) == forget.end()) kept.push_back(t);
    std::sort(kept.begin(), kept.end(), [](const Taken& a, const Taken& b) { return a.ms > b.ms; });
    // An assertion that stops the test, because the loop below indexes this many elements.
    ASSERT_GE(kept.size(), kRecentAnalyses);
    for (std::size_t i = 0; i < kRecentAnalyses; ++i) EXPECT_EQ(kept[i].ms, all[i].ms);
    // Beyond the recent ones: never two in one month, none older than a year, and every month of the
    // year that had an analysis keeps one.
    std::set<std::int64_t> months;
    // Counts months through the years, so that January of one year and of the next are different
    // numbers. UTC keeps the result independent of the machine's time zone.
    auto monthOf = [](std::int64_t ms) {
        const std::time_t s = ms / 1000;
        struct tm utc {};
        ::gmtime_r(&s, &utc);
        return utc.tm_year * 12 + utc.tm_mon;
    };
    // The recent ones use up their months as well. Thirty at two a day reach back from January 15
    // to January 1, so January is taken and anything further must be from December or before.
    for (std::size_t i = 0; i < kRecentAnalyses; ++i) months.insert(monthOf(kept[i].ms));
    for (std::size_t i = kRecentAnalyses; i < kept.size(); ++i) {
        EXPECT_LE(now - kept[i].ms, kMonthsDays * kDay);
        // insert reports false in second when the month is already in the set, which means two
        // were kept for it.
        EXPECT_TRUE(months.insert(monthOf(kept[i].ms)).second) << "two kept in one month";
    }
    for (const Taken& t : all) {
        if (now - t.ms <= kMonthsDays * kDay) {
            EXPECT_TRUE(months.contains(monthOf(t.ms)));
        }
    }
    // Saving again changes nothing: what is kept is stable.
    EXPECT_TRUE(analysesToForget(kept, now).empty());
}

TEST_F(StoreTest, SavingForgetsWhatTheBoundsLeaveOut) {
    auto store = openStore();
    constexpr std::int64_t kHour = 3600 * 1000;
    // Each analysis names one folder of its own beside the root. The 45 hours stay within one
    // month, so only the thirty latest, 15 to 44, remain and no monthly one is added.
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(store->save(analysisOf("/data", 1'800'000'000'000 + i * kHour, {{"", i}, {"gone" + std::to_string(i), i}})));
    EXPECT_EQ(store->history("/data").size(), kRecentAnalyses);
    // The folders only forgotten analyses named are forgotten with them.
    EXPECT_FALSE(store->earlier("/data", exclusionsKey({}), 1'800'000'000'000 + 14 * kHour).has_value());
    // The time bound is inclusive: hour 15 finds the oldest analysis kept, while hour 14 found
    // nothing. Its two folders show that clearing out unused names spared those still in use.
    const auto oldest = store->earlier("/data", exclusionsKey({}), 1'800'000'000'000 + 15 * kHour);
    ASSERT_TRUE(oldest.has_value());
    EXPECT_EQ(oldest->folders.size(), 2u);
}

TEST(StoreChanges, AppearedGoneGrewAndShrank) {
    const std::vector<FolderSize> before = {{"", 1000}, {"grew", 100}, {"shrank", 500}, {"same", 50}, {"gone", 300},
                                            {"grew/deep", 10}};
    const std::vector<FolderSize> after = {{"", 1450}, {"grew", 900}, {"shrank", 450}, {"same", 50}, {"new", 50},
                                           {"grew/deep", 700}};
    // Ordered by the size of the change, whichever way it went: 800, 450, 300, then two of 50,
    // where new comes before shrank. A folder on one side only counts as 0 on the other, same is
    // left out for not changing, and grew/deep lies below depth 1.
    const std::vector<FolderChange> wanted = {
        {"grew", 100, 900}, {"", 1000, 1450}, {"gone", 300, 0}, {"new", 0, 50}, {"shrank", 500, 450}};
    EXPECT_EQ(changesBetween(before, after, 1), wanted);
    // One level deeper, the deeper folder counts too.
    EXPECT_EQ(changesBetween(before, after, 2).front(), (FolderChange{"grew", 100, 900}));
    // With a change of 690 it falls between grew at 800 and the root at 450.
    EXPECT_EQ(changesBetween(before, after, 2)[1], (FolderChange{"grew/deep", 10, 700}));
    EXPECT_TRUE(changesBetween(after, after, 5).empty());
}

}  // namespace
}  // namespace velarin::store

namespace velarin::store {
namespace {

// A digest of one repeated byte, so that a test can tell at a glance which remembered entry came
// back.
ContentDigest digestFilledWith(std::uint8_t byte) {
    ContentDigest d{};
    d.fill(byte);
    return d;
}

struct HashCacheTest : ::testing::Test {
    Sandbox sandbox;
    std::string folder = sandbox.path("cache/velarin");
    // Drops the notices, so a test that wants to see them opens the cache itself. The limit is the
    // number of entries to keep.
    std::unique_ptr<HashCache> open(std::int64_t limit = HashCache::kDefaultLimit) {
        return HashCache::open(folder, [](const std::string&) {}, limit);
    }
};

// Any field of the status that differs from the one read means the content may differ: read again.
TEST_F(HashCacheTest, AnEntryServesOnlyTheExactStatusItWasReadWith) {
    // Times of about 1.7e18 ns lie beyond 2^53, where a double can no longer tell neighbouring
    // integers apart, so the one-nanosecond cases below need whole-number storage.
    const protocol::FileIdentity read{7, 1234, 1'700'000'000'123'456'789, 1'700'000'000'000'000'001};
    const std::int64_t size = 5000;
    {
        // This cache is flushed and closed before the next one opens, so what is found later must
        // have come from disk.
        auto cache = open();
        cache->remember(read, size, {digestFilledWith(1), digestFilledWith(2)});
        ASSERT_TRUE(cache->flush());
    }
    auto cache = open();  // what a later run finds
    struct Case {
        const char* changed;
        protocol::FileIdentity id;
        std::int64_t size;
    };
    // Copies the remembered identity and lets edit change one field, so each miss differs from the
    // entry in that field alone.
    auto with = [&](auto edit) {
        protocol::FileIdentity id = read;
        edit(id);
        return id;
    };
    const Case misses[] = {
        {"device", with([](auto& id) { id.device = 8; }), size},
        {"inode", with([](auto& id) { id.inode = 1235; }), size},
        {"size", read, size + 1},
        // Rewritten with its modification time put back: only the change time tells.
        {"change time by a nanosecond", with([](auto& id) { id.changedNs += 1; }), size},
        {"modification time by a nanosecond", with([](auto& id) { id.modifiedNs -= 1; }), size},
    };
    for (const Case& c : misses) {
        SCOPED_TRACE(c.changed);
        EXPECT_FALSE(cache->find(c.id, c.size).has_value());
    }
    // Looked up after all the misses, which shows that a failed lookup leaves the entry in place.
    const auto hit = cache->find(read, size);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->partial, digestFilledWith(1));
    EXPECT_EQ(hit->full, std::optional<ContentDigest>(digestFilledWith(2)));
}

TEST_F(HashCacheTest, AFileReadAgainReplacesItsEntryAndAPartialDigestStaysPartial) {
    // Device and inode are the same in both, and only the times differ: one file, read again after
    // a change. The second entry must take the place of the first, which leaves one in all.
    const protocol::FileIdentity before{7, 99, 10, 10}, after{7, 99, 20, 20};
    auto cache = open();
    cache->remember(before, 100, {digestFilledWith(1), std::nullopt});
    cache->remember(after, 120, {digestFilledWith(3), std::nullopt});
    ASSERT_TRUE(cache->flush());
    EXPECT_FALSE(cache->find(before, 100).has_value());
    const auto found = cache->find(after, 120);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->partial, digestFilledWith(3));
    // A missing full digest comes back as missing, not as a digest of zeros that could be taken
    // for a real one.
    EXPECT_FALSE(found->full.has_value());
    EXPECT_EQ(cache->entries(), 1);
}

// Bounded: past the limit, the entries used least recently go first.
TEST_F(HashCacheTest, TheLeastRecentlyUsedGoFirst) {
    auto cache = open(3);
    std::int64_t day = 100;
    // The test moves the clock by changing day, so the order of last use does not depend on real
    // time.
    cache->setClock([&day] { return day; });
    auto id = [](std::int64_t inode) { return protocol::FileIdentity{1, inode, inode, inode}; };
    for (std::int64_t i = 1; i <= 3; ++i) cache->remember(id(i), 10, {digestFilledWith(1), std::nullopt});
    ASSERT_TRUE(cache->flush());
    // Entries 1, 2 and 3 were all last used on day 100. The lookup moves entry 1 to day 101, the
    // day entry 4 is added.
    day = 101;
    EXPECT_TRUE(cache->find(id(1), 10).has_value());  // used again: now the most recent
    cache->remember(id(4), 10, {digestFilledWith(1), std::nullopt});
    // Four entries are over the limit of 3, and by the end of the flush one has gone. Entries 2
    // and 3 are tied, so the test accepts the loss of either.
    ASSERT_TRUE(cache->flush());
    EXPECT_EQ(cache->entries(), 3);
    EXPECT_TRUE(cache->find(id(1), 10).has_value());
    EXPECT_TRUE(cache->find(id(4), 10).has_value());
    EXPECT_EQ(cache->find(id(2), 10).has_value() + cache->find(id(3), 10).has_value(), 1) << "one of the two unused went";
}

TEST_F(HashCacheTest, ADamagedCacheIsStartedAfreshWithOneLine) {
    // The folder has to exist first, because an output stream creates the file but not the folders
    // above it.
    sandbox.dir("cache/velarin");
    std::ofstream(folder + "/hashes.db") << std::string(8192, '\x01');
    std::vector<std::string> said;
    auto cache = HashCache::open(folder, [&said](const std::string& line) { said.push_back(line); });
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("damaged"), std::string::npos);
    // The cache must be of full use straight away, without being opened a second time.
    cache->remember({1, 2, 3, 4}, 5, {digestFilledWith(9), std::nullopt});
    EXPECT_TRUE(cache->flush());
    EXPECT_TRUE(cache->find({1, 2, 3, 4}, 5).has_value());
}

}  // namespace
}  // namespace velarin::store
