/*
 * Checks disk measuring, the directory walk, the size ordering and the list of skipped names,
 * mostly against real files laid out in a sandbox made for each test. The usual path is to build a
 * tree, link or lock parts of it, run sizeOf or a Walker over it, and compare with figures or path
 * lists that the fixtures work out separately. Permission tests do the measuring inside an
 * unprivileged run and get the result back as a number or a string. Where several threads walk,
 * results are sorted or read after the walk has ended, so that scheduling cannot change the
 * verdict.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/scan/sizes.h"
#include "host/scan/walker.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/preorder.h"
#include "tests/fixtures/sandbox.h"

using namespace velarin::scan;
using velarin::testing::fileBlocks;
using velarin::testing::onDisk;
using velarin::testing::Sandbox;

namespace {

// Space on disk: allocated blocks, each file once however many of its names lie below. A sparse image of
// 64 MiB that holds nothing takes (almost) nothing.
TEST(SizeOf, CountsSpaceOnDiskEachFileOnce) {
    Sandbox box;
    box.file("tree/a.bin", 1000);
    box.file("tree/.hidden/inner", 20);                       // hidden files count
    box.file("tree/App.app/Contents/MacOS/App", 300);         // package contents count
    box.file("tree/sparse.img", 64 << 20, /*sparse=*/true);   // its blocks, not its length
    box.file("tree/" + std::string("caf\xe9-\xff.txt"), 7);   // a name that is not UTF-8
    box.dir("tree/empty");
    box.file("tree/links/one", 1 << 20);
    // The first two extra names lie beside their originals and the third in a subfolder made here,
    // so counting each file once has to hold across folders too.
    for (const char* name : {"tree/a-again.bin", "tree/links/two", "tree/links/sub/three"}) {
        std::filesystem::create_directories(std::filesystem::path(box.path(name)).parent_path());
        std::filesystem::create_hard_link(box.path(std::string(name).find("links") != std::string::npos ? "tree/links/one"
                                                                                                        : "tree/a.bin"),
                                          box.path(name));
    }
    // Lies outside tree and is reached only through the links below: if a link were followed,
    // these blocks would show up in the total.
    box.file("elsewhere/big", 50'000);
    box.symlink(box.path("elsewhere"), "tree/link-to-dir");
    box.symlink(box.path("elsewhere/big"), "tree/link-to-file");
    box.symlink(box.path("nowhere"), "tree/dangling");
    // Points back at the sandbox root, which holds tree itself, so a walk that followed links
    // would go round in a circle.
    box.symlink("..", "tree/loop");
    ::mkfifo(box.path("tree/fifo").c_str(), 0644);

    struct Case {
        std::string path;
        std::int64_t size;
    };
    const std::int64_t tree = fileBlocks(box.path("tree"));
    // A trailing slash changes nothing, a link named directly counts as zero rather than as its
    // target, and a missing or empty path gives zero instead of an error.
    const Case cases[] = {
        {box.path("tree"), tree},
        {box.path("tree") + "/", tree},
        {box.path("tree/a.bin"), onDisk(box.path("tree/a.bin"))},
        {box.path("tree/sparse.img"), onDisk(box.path("tree/sparse.img"))},
        {box.path("tree/links"), fileBlocks(box.path("tree/links"))},
        {box.path("tree/link-to-dir"), 0},
        {box.path("tree/link-to-file"), 0},
        {box.path("tree/dangling"), 0},
        {box.path("tree/fifo"), 0},
        {box.path("tree/empty"), 0},
        {box.path("missing"), 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sizeOf(c.path), c.size) << c.path;
    // A bound that does not depend on the fixture: measured by length, the image would come to 64
    // MiB.
    EXPECT_LT(sizeOf(box.path("tree/sparse.img")), 1 << 20);
    // Counted once per name, the file would come to 3 MiB and break the bound.
    EXPECT_LT(sizeOf(box.path("tree/links")), 2 << 20);  // one MiB reached by three names
}

TEST(SizeOf, ReachesPathsLongerThanPathMax) {
    Sandbox box;
    int fd = ::open(box.root().c_str(), O_RDONLY | O_DIRECTORY);
    // One name of 100 bytes is well within the limit for a single component, so only the whole
    // path is too long: 60 levels of slash and name add 60 * 101 = 6,060 bytes.
    const std::string name(100, 'd');
    std::string deepPath = box.root();
    for (int i = 0; i < 60; ++i) {  // about 6,000 bytes of path
        // Each step is relative to the descriptor of the folder above, because the system refuses
        // a path string longer than PATH_MAX.
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The parent was closed once its child was open, so one folder descriptor is held however
        // deep the loop gets.
        fd = next;
        deepPath += "/" + name;
    }
    int file = ::openat(fd, "deep.bin", O_WRONLY | O_CREAT, 0644);
    const std::string data(4242, 'v');
    ASSERT_EQ(::write(file, data.data(), data.size()), 4242);
    // The status is taken through the descriptor, as the file's full path is too long to pass to
    // stat. st_blocks counts units of 512 bytes, hence the factor below.
    struct stat written {};
    ASSERT_EQ(::fstat(file, &written), 0);
    ::close(file);
    ::close(fd);
    ASSERT_GT(deepPath.size(), static_cast<std::size_t>(PATH_MAX));

    // Only the file's blocks are expected, so the sixty folders themselves must add nothing.
    EXPECT_EQ(sizeOf(box.root()), static_cast<std::int64_t>(written.st_blocks) * 512);
    std::string seen;
    Walker walker({});
    walker.walk(box.root(), [&](WalkEntry& e) {
        if (e.name() == "deep.bin") seen = e.path();
        return Walker::Step::Continue;
    });
    EXPECT_EQ(seen, deepPath + "/deep.bin");
}

TEST(SizeOf, LeavesOutWhatCannotBeReadAndSaysWhere) {
    Sandbox box;
    box.file("tree/visible", 10);
    // At 1 MiB each, either secret would dwarf the 10-byte visible file if it slipped into the
    // sum.
    box.file("tree/locked/secret", 1 << 20);
    box.file("tree/listable/secret", 1 << 20);
    ::chmod(box.path("tree/locked").c_str(), 0);
    ::chmod(box.path("tree/listable").c_str(), 0444);  // its names can be read, nothing else
    using velarin::testing::runUnprivileged;
    // Permission bits do not hold root back, so the measuring runs without privileges; as root,
    // both folders would simply be read.
    EXPECT_EQ(runUnprivileged([&] { return sizeOf(box.path("tree")); }), onDisk(box.path("tree/visible")));
    EXPECT_EQ(runUnprivileged([&] { return sizeOf(box.path("tree/locked")); }), 0);
    // The record is turned into text inside the unprivileged run: the count, then path:error for
    // each folder named.
    const std::string unread = velarin::testing::runUnprivilegedBytes([&] {
        Unreadable unreadable;
        sizeOf(box.path("tree"), {}, &unreadable);
        std::string out = std::to_string(unreadable.count);
        for (const Unreadable::Folder& f : unreadable.first) out += " " + f.path + ":" + std::to_string(f.error);
        return out;
    });
    // The folder that cannot be opened and the one whose entries cannot be examined report the
    // same error. Directory order is up to the file system, so either may come first.
    const std::string denied = ":" + std::to_string(EACCES);
    EXPECT_TRUE(unread == "2 " + box.path("tree/locked") + denied + " " + box.path("tree/listable") + denied ||
                unread == "2 " + box.path("tree/listable") + denied + " " + box.path("tree/locked") + denied)
        << unread;
}

TEST(SizeOf, CancelReturnsThePartialSumAtOnce) {
    Sandbox box;
    // The files are of equal length, so the blocks of f0 can stand for those of whichever 50 come
    // first.
    for (int i = 0; i < 200; ++i) box.file("tree/f" + std::to_string(i), 10);
    int polls = 0;
    // Polls 1 to 50 answer false and let 50 files be counted. Poll 51 answers true, which leaves
    // 150 files out, and no further poll follows it.
    std::int64_t partial = sizeOf(box.path("tree"), [&] { return ++polls > 50; });
    EXPECT_EQ(partial, 50 * onDisk(box.path("tree/f0")));  // one poll per entry, before the entry is counted
    EXPECT_EQ(polls, 51);
}

TEST(Walker, OptionsShapeTheWalk) {
    Sandbox box;
    box.file("visible/a", 1);
    box.file(".hidden/b", 1);
    box.file("Tool.APP/Contents/c", 1);
    box.file("pruned/d", 1);

    auto names = [&](Walker::Options options) {
        std::set<std::string> seen;
        Walker walker(std::move(options));
        EXPECT_TRUE(walker.walk(box.root(), [&](WalkEntry& e) {
            // Strips the root and the slash after it. This relies on the root itself not being
            // handed to the visitor: its path is shorter than the offset, and substr would throw.
            seen.insert(e.path().substr(box.root().size() + 1));
            return e.name() == "pruned" ? Walker::Step::SkipChildren : Walker::Step::Continue;
        }));
        return seen;
    };
    EXPECT_EQ(names({}), (std::set<std::string>{"visible", "visible/a", ".hidden", ".hidden/b", "Tool.APP",
                                                 "Tool.APP/Contents", "Tool.APP/Contents/c", "pruned"}));
    // A hidden folder vanishes whole, while a package is still reported and only its contents are
    // left out. Tool.APP shows that the extension matches in upper case as well. The visitor's own
    // SkipChildren still applies alongside the options.
    EXPECT_EQ(names({.skipHidden = true, .skipPackageDescendants = true, .cancelled = {}}),
              (std::set<std::string>{"visible", "visible/a", "Tool.APP", "pruned"}));

    Walker walker({});
    // A root that is missing, or that is a plain file, makes walk return false.
    EXPECT_FALSE(walker.walk(box.path("missing"), [](WalkEntry&) { return Walker::Step::Continue; }));
    EXPECT_FALSE(walker.walk(box.path("visible/a"), [](WalkEntry&) { return Walker::Step::Continue; }));
}

TEST(Walker, ThreadsShareTheWalkAndKeysGiveTheOneThreadOrder) {
    Sandbox box;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 3; ++f)
                box.file("t/a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(f), 1);
    box.file("t/a3/skip/hidden-by-prune", 1);

    auto visit = [&](int threads) {
        std::mutex lock;
        std::vector<std::pair<WalkOrder, std::string>> seen;
        Walker walker({.cancelled = {}, .threads = threads});
        walker.walk(box.path("t"), [&](WalkEntry& e) {
            // The visitor runs on several threads at once, so the shared vector needs the lock.
            std::lock_guard guard(lock);
            seen.emplace_back(e.order(), e.path());
            return e.name() == "skip" ? Walker::Step::SkipChildren : Walker::Step::Continue;
        });
        return seen;
    };
    std::vector<std::string> expected;
    velarin::testing::preorder(box.path("t"), expected);
    // The fixture lists everything, but the visitor prunes below skip, so its one child is taken
    // out by hand. The skip folder itself stays expected.
    std::erase(expected, box.path("t/a3/skip/hidden-by-prune"));
    for (int threads : {1, 4}) {
        auto seen = visit(threads);
        // Arrival order depends on scheduling. The pairs compare by their WalkOrder key first, so
        // sorting puts the paths in the order the keys claim.
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> paths;
        for (auto& [key, path] : seen) paths.push_back(path);
        EXPECT_EQ(paths, expected) << threads << " threads";
    }
}

TEST(Walker, AVisitorThatThrowsStopsEveryThreadAndTheCallerGetsTheException) {
    Sandbox box;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 4; ++b) box.file("t/a" + std::to_string(a) + "/b" + std::to_string(b) + "/f", 1);

    // Deeper than the root's own entries, helper threads are running. The threads that do not throw hold
    // on to their folder until the one that does has thrown, so each case fails where it says.
    auto holdUntil = [](const std::atomic<bool>& thrown) {
        // The wait is bounded at 30,000 sleeps of 1 ms, about half a minute, so a thread is not
        // held for good when nothing throws.
        for (int i = 0; !thrown && i < 30000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    struct Case {
        const char* where;
        std::function<Walker::Step(WalkEntry&, std::atomic<bool>& thrown)> visit;
    };
    const Case cases[] = {
        {"the calling thread, while helpers walk",
         [&](WalkEntry& e, std::atomic<bool>& thrown) {
             if (e.depth() < 2) return Walker::Step::Continue;
             // Worker 0 is the calling thread; the helpers have other numbers.
             if (e.worker() == 0) {
                 thrown = true;
                 throw std::runtime_error("visit failed");
             }
             holdUntil(thrown);
             return Walker::Step::Continue;
         }},
        {"a helper thread, while the calling thread is busy",
         [&](WalkEntry& e, std::atomic<bool>& thrown) {
             if (e.worker() != 0) {
                 thrown = true;
                 throw std::runtime_error("visit failed");
             }
             if (e.depth() >= 2) holdUntil(thrown);
             return Walker::Step::Continue;
         }},
        {"every visit, from the first",
         [](WalkEntry&, std::atomic<bool>&) -> Walker::Step { throw std::runtime_error("visit failed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The walk, and the walker's end, which joins its threads, run on a thread of their own, so that
        // a walk that never returns fails the test instead of hanging it.
        auto thrown = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared with the visitor because the detached thread may still be running
        // when a failed assertion leaves the loop.
        auto visit = std::make_shared<Walker::Visitor>([visit = c.visit, thrown](WalkEntry& e) {
            return visit(e, *thrown);
        });
        // The future is taken before the promise moves into the thread. The lambda is mutable
        // because set_value changes the promise it owns.
        std::promise<std::string> outcome;
        std::future<std::string> done = outcome.get_future();
        std::thread([root = box.path("t"), visit, outcome = std::move(outcome)]() mutable {
            std::string what = "returned";
            {
                Walker walker({.cancelled = {}, .threads = 4});
                try {
                    walker.walk(root, *visit);
                } catch (const std::exception& e) {
                    what = e.what();
                }
            }
            // Set after the inner scope has closed, so a walker that hangs while joining its
            // threads also runs into the time limit.
            outcome.set_value(what);
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the walk hangs";
        EXPECT_EQ(done.get(), "visit failed");
    }
}

// However the folders were shared out between threads, the ones named are the first a one-thread walk
// meets, and every one is counted.
TEST(Walker, NamesTheFirstUnreadableFoldersInWalkOrder) {
    Sandbox box;
    for (int i = 0; i < 12; ++i) {
        const std::string locked = "t/d" + std::to_string(i) + "/s/locked";
        box.file(locked + "/f", 1);
        ::chmod(box.path(locked).c_str(), 0);
    }
    std::vector<std::string> walkOrder;
    velarin::testing::preorder(box.path("t"), walkOrder);
    // Only the locked folders matter, and the fixture's order decides which come first. Cutting
    // the list to kKept gives the names expected, while the count must still be all 12.
    std::erase_if(walkOrder, [](const std::string& p) { return !p.ends_with("/locked"); });
    walkOrder.resize(Unreadable::kKept);
    std::string expected = "12";
    for (const std::string& p : walkOrder) expected += " " + p;

    const std::string seen = velarin::testing::runUnprivilegedBytes([&] {
        Walker walker({.threads = 4});
        walker.walk(box.path("t"), [](WalkEntry&) { return Walker::Step::Continue; });
        std::string out = std::to_string(walker.unreadable().count);
        for (const Unreadable::Folder& f : walker.unreadable().first) out += " " + f.path;
        return out;
    });
    EXPECT_EQ(seen, expected);
}

TEST(SizeOrder, IsStableLargestFirstWithMissingAsZero) {
    wire::List items = {wire::Map{{"size", 5}, {"id", 1}}, wire::Map{{"id", 2}}, wire::Map{{"size", 5}, {"id", 3}},
                        wire::Map{{"size", "9"}, {"id", 4}}, wire::Map{{"size", 7}, {"id", 5}}};
    // Expected order by id: 5 with size 7, then 1 and 3, which tie at 5 and keep their input
    // order, then 2 and 4 as zeros. The size "9" is text, not a number, so it counts as missing.
    sortBySizeDescending(items);
    std::vector<std::int64_t> ids;
    for (const auto& item : items) ids.push_back(*item.find("id")->asInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 1, 3, 2, 4}));
}

TEST(SkippedDirNames, HoldsTheThirteenExactNames) {
    const auto& names = skippedDirNames();
    EXPECT_EQ(names.size(), 13u);
    EXPECT_TRUE(names.contains("node_modules"));
    EXPECT_TRUE(names.contains("Library"));
    EXPECT_FALSE(names.contains("library"));  // case-sensitive
}

}  // namespace
