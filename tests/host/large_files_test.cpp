#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/scan/large_files.h"
#include "tests/fixtures/preorder.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/values.h"

using namespace velarin::scan;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using wire::Value;

namespace {

std::vector<std::string> relative(const Sandbox& box, std::vector<std::string> paths) {
    for (std::string& p : paths) p = p.substr(box.root().size() + 1);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(LargeFiles, FollowsTheWalkingRules) {
    Sandbox box;
    box.file("home/big.JPG", 300);
    box.file("home/exact", 100);
    box.file("home/small.txt", 99);
    box.file("home/Library/cache.bin", 500);            // ~/Library: not entered from home
    box.file("home/Documents/Library/kept.bin", 500);   // a deeper Library is
    box.file("home/node_modules/pkg.tgz", 500);
    box.file("home/src/.git/objects.pack", 500);
    box.file("home/.hidden/file.bin", 500);
    box.file("home/.dotfile", 500);
    box.file("home/Tool.app/Contents/MacOS/Tool", 500);  // packages are not entered
    box.symlink(box.path("home/big.JPG"), "home/link.JPG");
    box.file("home/archive.tar.gz", 200);

    struct Case {
        std::string root;
        std::string home;
        std::vector<std::string> found;
        std::int64_t scanned;
    };
    const std::string home = box.path("home");
    const Case cases[] = {
        {home, home, {"home/Documents/Library/kept.bin", "home/archive.tar.gz", "home/big.JPG", "home/exact"}, 5},
        // Any other root: "Library" is entered everywhere.
        {home, box.path("elsewhere"),
         {"home/Documents/Library/kept.bin", "home/Library/cache.bin", "home/archive.tar.gz", "home/big.JPG",
          "home/exact"},
         6},
    };
    for (const Case& c : cases) {
        RecordingContext context;
        Value r = scanLargeFiles(c.root, 100, c.home, context);
        EXPECT_EQ(relative(box, column(listAt(r, "items"), "path")), c.found) << c.home;
        EXPECT_EQ(at(r, "scanned"), Value(c.scanned));
        EXPECT_EQ(at(r, "cancelled"), Value(false));
    }

    RecordingContext context;
    Value r = scanLargeFiles(home, 100, home, context);
    const wire::List& items = listAt(r, "items");
    EXPECT_EQ(column(items, "name"), (std::vector<std::string>{"kept.bin", "big.JPG", "archive.tar.gz", "exact"}));
    EXPECT_EQ(column(items, "ext"), (std::vector<std::string>{"bin", "jpg", "gz", ""}));
    EXPECT_EQ(at(items[1], "size"), Value(300));
    EXPECT_GT(*at(items[1], "modified").asInt(), 1'600'000'000);
    ASSERT_FALSE(context.events.empty());
    EXPECT_EQ(context.events.back().path, "");
    EXPECT_EQ(context.events.back().count, 5);
    EXPECT_EQ(context.events.back().bytes, 300 + 100 + 99 + 500 + 200);
    EXPECT_TRUE(context.events.back().force);
}

TEST(LargeFiles, ZeroThresholdTakesEveryFileAndTiesKeepWalkOrder) {
    Sandbox box;
    // Folders spread over threads; equal sizes must still come out in one-thread walk order.
    for (int d = 0; d < 30; ++d)
        for (int f = 0; f < 5; ++f) box.file("t/d" + std::to_string(d) + "/s/f" + std::to_string(f), 0);
    RecordingContext context;
    Value r = scanLargeFiles(box.path("t"), 0, "/nowhere", context);
    const wire::List& items = listAt(r, "items");
    EXPECT_EQ(items.size(), 150u);

    std::vector<std::string> walkOrder;
    velarin::testing::preorder(box.path("t"), walkOrder);
    std::erase_if(walkOrder, [](const std::string& p) { return p.find("/f") == std::string::npos; });
    EXPECT_EQ(column(items, "path"), walkOrder);
}

TEST(LargeFiles, KeepsTheLargestFourHundred) {
    for (int n : {400, 401}) {
        Sandbox box;
        for (int i = 1; i <= n; ++i) box.file("t/f" + std::to_string(i), i, /*sparse=*/true);
        box.file("t/tiny", 0);
        RecordingContext context;
        Value r = scanLargeFiles(box.path("t"), 1, "/nowhere", context);
        const wire::List& items = listAt(r, "items");
        ASSERT_EQ(items.size(), 400u);
        EXPECT_EQ(at(items.front(), "size"), Value(n));
        EXPECT_EQ(at(items.back(), "size"), Value(n - 399));
        EXPECT_EQ(at(r, "scanned"), Value(n + 1));
    }
}

TEST(LargeFiles, CancelAndUnwalkableRoots) {
    Sandbox box;
    for (int i = 0; i < 1200; ++i) box.file("t/f" + std::to_string(i), 10);
    RecordingContext cancelling;
    cancelling.cancelAfterPolls = 600;
    Value r = scanLargeFiles(box.path("t"), 0, "/nowhere", cancelling);
    EXPECT_EQ(at(r, "cancelled"), Value(true));
    EXPECT_EQ(listAt(r, "items").size(), 400u);
    EXPECT_EQ(at(r, "scanned"), Value(600));
    ASSERT_EQ(cancelling.events.size(), 2u);  // the 500th file, then the forced final one
    EXPECT_EQ(cancelling.events[0].count, 500);
    EXPECT_EQ(cancelling.events[1].path, "");

    RecordingContext context;
    EXPECT_EQ(scanLargeFiles(box.path("missing"), 0, "/nowhere", context),
              Value(wire::Map{{"items", wire::List{}}, {"scanned", 0}}));
    EXPECT_TRUE(context.events.empty());
}

// The root is resolved once: given through a link, it is walked at the link's target and every path
// reported lies there, with no link in its parent chain.
TEST(LargeFiles, ARootGivenThroughALinkReportsPathsUnderItsTarget) {
    Sandbox box;
    box.file("real/a/big", 300);
    box.symlink(box.path("real"), "via");
    RecordingContext context;
    Value r = scanLargeFiles(box.path("via"), 100, "/nowhere", context);
    EXPECT_EQ(column(listAt(r, "items"), "path"),
              (std::vector<std::string>{std::filesystem::canonical(box.path("real")).string() + "/a/big"}));
}

}  // namespace
