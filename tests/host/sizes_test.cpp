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
#include "tests/fixtures/preorder.h"
#include "tests/fixtures/sandbox.h"

using namespace velarin::scan;
using velarin::testing::Sandbox;

namespace {

TEST(SizeOf, CountsLogicalSizesOfRegularFilesOnly) {
    Sandbox box;
    box.file("tree/a.bin", 1000);
    box.file("tree/.hidden/inner", 20);                       // hidden files count
    box.file("tree/App.app/Contents/MacOS/App", 300);         // package contents count
    box.file("tree/sparse.img", 10'000'000, /*sparse=*/true); // logical size, not blocks
    box.file("tree/" + std::string("caf\xe9-\xff.txt"), 7);   // a name that is not UTF-8
    box.dir("tree/empty");
    std::filesystem::create_hard_link(box.path("tree/a.bin"), box.path("tree/a-again.bin"));  // counted twice
    box.file("elsewhere/big", 50'000);
    box.symlink(box.path("elsewhere"), "tree/link-to-dir");
    box.symlink(box.path("elsewhere/big"), "tree/link-to-file");
    box.symlink(box.path("nowhere"), "tree/dangling");
    box.symlink("..", "tree/loop");
    ::mkfifo(box.path("tree/fifo").c_str(), 0644);

    const std::int64_t expected = 1000 + 20 + 300 + 10'000'000 + 7 + 1000;
    struct Case {
        std::string path;
        std::int64_t size;
    };
    const Case cases[] = {
        {box.path("tree"), expected},
        {box.path("tree") + "/", expected},
        {box.path("tree/a.bin"), 1000},
        {box.path("tree/link-to-dir"), 0},
        {box.path("tree/link-to-file"), 0},
        {box.path("tree/dangling"), 0},
        {box.path("tree/fifo"), 0},
        {box.path("tree/empty"), 0},
        {box.path("missing"), 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sizeOf(c.path), c.size) << c.path;
}

TEST(SizeOf, ReachesPathsLongerThanPathMax) {
    Sandbox box;
    int fd = ::open(box.root().c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(100, 'd');
    std::string deepPath = box.root();
    for (int i = 0; i < 60; ++i) {  // about 6,000 bytes of path
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        deepPath += "/" + name;
    }
    int file = ::openat(fd, "deep.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(file, 4242), 0);
    ::close(file);
    ::close(fd);
    ASSERT_GT(deepPath.size(), static_cast<std::size_t>(PATH_MAX));

    EXPECT_EQ(sizeOf(box.root()), 4242);
    std::string seen;
    Walker walker({});
    walker.walk(box.root(), [&](WalkEntry& e) {
        if (e.name() == "deep.bin") seen = e.path();
        return Walker::Step::Continue;
    });
    EXPECT_EQ(seen, deepPath + "/deep.bin");
}

TEST(SizeOf, LeavesOutWhatCannotBeRead) {
    Sandbox box;
    box.file("tree/visible", 10);
    box.file("tree/locked/secret", 1000);
    ::chmod(box.path("tree/locked").c_str(), 0);
    EXPECT_EQ(velarin::testing::runUnprivileged([&] { return sizeOf(box.path("tree")); }), 10);
    EXPECT_EQ(velarin::testing::runUnprivileged([&] { return sizeOf(box.path("tree/locked")); }), 0);
}

TEST(SizeOf, CancelReturnsThePartialSumAtOnce) {
    Sandbox box;
    for (int i = 0; i < 200; ++i) box.file("tree/f" + std::to_string(i), 10);
    int polls = 0;
    std::int64_t partial = sizeOf(box.path("tree"), [&] { return ++polls > 50; });
    EXPECT_EQ(partial, 500);  // one poll per entry, before the entry is counted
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
            seen.insert(e.path().substr(box.root().size() + 1));
            return e.name() == "pruned" ? Walker::Step::SkipChildren : Walker::Step::Continue;
        }));
        return seen;
    };
    EXPECT_EQ(names({}), (std::set<std::string>{"visible", "visible/a", ".hidden", ".hidden/b", "Tool.APP",
                                                 "Tool.APP/Contents", "Tool.APP/Contents/c", "pruned"}));
    EXPECT_EQ(names({.skipHidden = true, .skipPackageDescendants = true, .cancelled = {}}),
              (std::set<std::string>{"visible", "visible/a", "Tool.APP", "pruned"}));

    Walker walker({});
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
            std::lock_guard guard(lock);
            seen.emplace_back(e.order(), e.path());
            return e.name() == "skip" ? Walker::Step::SkipChildren : Walker::Step::Continue;
        });
        return seen;
    };
    std::vector<std::string> expected;
    velarin::testing::preorder(box.path("t"), expected);
    std::erase(expected, box.path("t/a3/skip/hidden-by-prune"));
    for (int threads : {1, 4}) {
        auto seen = visit(threads);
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
        auto visit = std::make_shared<Walker::Visitor>([visit = c.visit, thrown](WalkEntry& e) {
            return visit(e, *thrown);
        });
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
            outcome.set_value(what);
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the walk hangs";
        EXPECT_EQ(done.get(), "visit failed");
    }
}

TEST(SizeOrder, IsStableLargestFirstWithMissingAsZero) {
    wire::List items = {wire::Map{{"size", 5}, {"id", 1}}, wire::Map{{"id", 2}}, wire::Map{{"size", 5}, {"id", 3}},
                        wire::Map{{"size", "9"}, {"id", 4}}, wire::Map{{"size", 7}, {"id", 5}}};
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
