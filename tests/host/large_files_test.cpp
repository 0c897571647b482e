#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/scan/large_files.h"
#include "wire/standard_codec.h"
#include "tests/fixtures/disk_usage.h"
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
namespace protocol = velarin::protocol;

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
        Value r = protocol::encode(scanLargeFiles(c.root, 100, c.home, context));
        EXPECT_EQ(relative(box, column(listAt(r, "items"), "path")), c.found) << c.home;
        EXPECT_EQ(at(r, "scanned"), Value(c.scanned));
        EXPECT_EQ(at(r, "cancelled"), Value(false));
    }

    RecordingContext context;
    Value r = protocol::encode(scanLargeFiles(home, 100, home, context));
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
    Value r = protocol::encode(scanLargeFiles(box.path("t"), 0, "/nowhere", context));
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
        Value r = protocol::encode(scanLargeFiles(box.path("t"), 1, "/nowhere", context));
        const wire::List& items = listAt(r, "items");
        ASSERT_EQ(items.size(), 400u);
        EXPECT_EQ(at(items.front(), "size"), Value(n));
        EXPECT_EQ(at(items.back(), "size"), Value(n - 399));
        EXPECT_EQ(at(r, "scanned"), Value(n + 1));
    }
}

TEST(LargeFiles, CancelKeepsWhatWasFound) {
    Sandbox box;
    for (int i = 0; i < 1200; ++i) box.file("t/f" + std::to_string(i), 10);
    RecordingContext cancelling;
    cancelling.cancelAfterPolls = 600;
    Value r = protocol::encode(scanLargeFiles(box.path("t"), 0, "/nowhere", cancelling));
    EXPECT_EQ(at(r, "cancelled"), Value(true));
    EXPECT_EQ(listAt(r, "items").size(), 400u);
    EXPECT_EQ(at(r, "scanned"), Value(600));
    ASSERT_EQ(cancelling.events.size(), 2u);  // the 500th file, then the forced final one
    EXPECT_EQ(cancelling.events[0].count, 500);
    EXPECT_EQ(cancelling.events[1].path, "");

}

// Files are found by their length; the room each takes on disk goes beside it, so a sparse image does
// not promise the space of its length.
TEST(LargeFiles, GivesTheSpaceOnDiskBesideTheLength) {
    Sandbox box;
    box.file("t/disk.img", std::int64_t{60} << 30, /*sparse=*/true);
    box.file("t/full.bin", 300'000);
    RecordingContext context;
    Value r = protocol::encode(scanLargeFiles(box.path("t"), 200'000, "/nowhere", context));
    const wire::List& items = listAt(r, "items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(at(items[0], "size"), Value(std::int64_t{60} << 30));
    EXPECT_EQ(at(items[0], "onDisk"), Value(velarin::testing::onDisk(box.path("t/disk.img"))));
    EXPECT_LT(*at(items[0], "onDisk").asInt(), 1 << 20);
    EXPECT_EQ(at(items[1], "onDisk"), Value(velarin::testing::onDisk(box.path("t/full.bin"))));
}

// The answer says how many files qualified when only the largest 400 are kept, and how many hidden
// folders it did not enter; asked to, it enters them.
TEST(LargeFiles, SaysWhatItLeftOut) {
    Sandbox box;
    for (int i = 0; i < 573; ++i) box.file("t/f" + std::to_string(i), 10, /*sparse=*/true);
    box.file("t/.config/big", 10, /*sparse=*/true);
    box.file("t/sub/.cache-like/big", 10, /*sparse=*/true);
    box.file("t/.dotfile", 10, /*sparse=*/true);
    box.file("t/node_modules/.bin/x", 10, /*sparse=*/true);  // a tool folder: left out either way, not counted
    struct Case {
        bool hidden;
        std::int64_t matched, hiddenSkipped;
    };
    for (const Case c : {Case{false, 573, 2}, Case{true, 576, 0}}) {
        RecordingContext context;
        Value r = protocol::encode(scanLargeFiles(box.path("t"), 1, "/nowhere", context, c.hidden));
        EXPECT_EQ(listAt(r, "items").size(), 400u) << c.hidden;
        EXPECT_EQ(at(r, "matched"), Value(c.matched)) << c.hidden;
        EXPECT_EQ(at(r, "scanned"), Value(c.matched)) << c.hidden;
        EXPECT_EQ(at(r, "hiddenSkipped"), Value(c.hiddenSkipped)) << c.hidden;
        EXPECT_EQ(at(r, "unreadable"), Value(wire::Map{{"count", 0}, {"paths", wire::List{}}})) << c.hidden;
    }
}

// A type narrows what qualifies before the list is cut to 400: the largest files of that type come back,
// "matched" counts only them, and no file of another type takes their place.
TEST(LargeFiles, ATypeChoosesBeforeTheCut) {
    Sandbox box;
    for (int i = 0; i < 450; ++i) box.file("t/v" + std::to_string(i) + ".mkv", 2000, /*sparse=*/true);
    box.file("t/report.PDF", 1500, /*sparse=*/true);  // the extension's case does not matter
    box.file("t/notes.txt", 1200, /*sparse=*/true);
    box.file("t/tiny.pdf", 10, /*sparse=*/true);  // below the threshold
    struct Case {
        std::string type;
        std::vector<std::string> found;  // when the list is short enough to name
        std::int64_t matched;
    };
    const Case cases[] = {
        {"doc", {"t/notes.txt", "t/report.PDF"}, 2},
        {"image", {}, 0},
        {"video", {}, 450},
        {"", {}, 452},
    };
    for (const Case& c : cases) {
        RecordingContext context;
        const auto answer = scanLargeFiles(box.path("t"), 1000, "/nowhere", context, false, c.type);
        ASSERT_TRUE(std::holds_alternative<protocol::LargeFiles>(answer)) << c.type;
        const protocol::LargeFiles& found = std::get<protocol::LargeFiles>(answer);
        EXPECT_EQ(found.matched, c.matched) << c.type;
        EXPECT_EQ(found.scanned, 453) << c.type;
        EXPECT_EQ(found.items.size(), std::min<std::size_t>(400, static_cast<std::size_t>(c.matched))) << c.type;
        if (c.matched <= 400) {
            std::vector<std::string> paths;
            for (const protocol::FileItem& item : found.items) paths.push_back(item.path);
            EXPECT_EQ(relative(box, paths), c.found) << c.type;
        }
    }
}

// A folder it could not enter is named, with the reason, instead of passed over in silence.
TEST(LargeFiles, SaysWhichFoldersItCouldNotRead) {
    Sandbox box;
    box.file("t/open/big", 1000);
    box.file("t/locked/big", 1000);
    ::chmod(box.path("t/locked").c_str(), 0);
    const std::string bytes = velarin::testing::runUnprivilegedBytes([&] {
        RecordingContext context;
        const wire::Bytes encoded = wire::StandardCodec::encodeResponse(protocol::encode(scanLargeFiles(box.path("t"), 1, "/nowhere", context)));
        return std::string(encoded.begin(), encoded.end());
    });
    const Value r = std::get<Value>(wire::StandardCodec::decodeResponse(wire::Bytes(bytes.begin(), bytes.end())));
    EXPECT_EQ(listAt(r, "items").size(), 1u);
    EXPECT_EQ(at(r, "unreadable"),
              Value(wire::Map{{"count", 1},
                              {"paths", wire::List{wire::Map{{"path", box.path("t/locked")}, {"error", "Permission denied"}}}}}));
}

// The root is resolved once: given through a link, it is walked at the link's target and every path
// reported lies there, with no link in its parent chain.
TEST(LargeFiles, ARootGivenThroughALinkReportsPathsUnderItsTarget) {
    Sandbox box;
    box.file("real/a/big", 300);
    box.symlink(box.path("real"), "via");
    RecordingContext context;
    Value r = protocol::encode(scanLargeFiles(box.path("via"), 100, "/nowhere", context));
    EXPECT_EQ(column(listAt(r, "items"), "path"),
              (std::vector<std::string>{std::filesystem::canonical(box.path("real")).string() + "/a/big"}));
}

// Several folders are searched as one: a folder inside another, given twice or through a link is walked
// once, so each file is listed and counted once; a folder that cannot be walked is said before any walk.
TEST(LargeFiles, SeveralRootsListEachFileOnce) {
    Sandbox box;
    box.file("r/x/big", 500);
    box.file("r/x/in/bigger", 700);
    box.file("r/y/biggest", 900);
    box.file("r/y/small", 10);
    box.symlink(box.path("r/x"), "via-x");
    const std::string real = std::filesystem::canonical(box.root()).string();
    RecordingContext context;

    const protocol::LargeFiles found = std::get<protocol::LargeFiles>(scanLargeFiles(
        std::vector<std::string>{box.path("r/x/in/"), box.path("r/y"), box.path("via-x"), box.path("r/x")}, 100,
        "/nowhere", context));

    std::vector<std::string> paths;
    for (const protocol::FileItem& item : found.items) paths.push_back(item.path);
    EXPECT_EQ(paths, (std::vector<std::string>{real + "/r/y/biggest", real + "/r/x/in/bigger", real + "/r/x/big"}));
    EXPECT_EQ(found.scanned, 4);
    EXPECT_EQ(found.matched, 3);

    const auto missing = scanLargeFiles(std::vector<std::string>{box.path("r/x"), box.path("none")}, 100, "/nowhere", context);
    ASSERT_TRUE(std::holds_alternative<protocol::RootError>(missing));
    EXPECT_EQ(std::get<protocol::RootError>(missing).path, box.path("none"));
    EXPECT_EQ(std::get<protocol::RootError>(missing).error, "not-found");
}

}  // namespace
