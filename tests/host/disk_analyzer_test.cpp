#include <gtest/gtest.h>

#include <cstdlib>

#include "host/scan/disk_analyzer.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"

using namespace velarin::scan;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using wire::Value;

namespace {

const Value& at(const Value& v, std::string_view key) {
    static const Value missing;
    const Value* found = v.find(key);
    return found ? *found : missing;
}

const wire::List& kids(const Value& v) { return *at(v, "children").asList(); }

const Value* child(const Value& v, std::string_view name) {
    for (const Value& c : kids(v))
        if (at(c, "name") == Value(name)) return &c;
    return nullptr;
}

TEST(AnalyzeDisk, BuildsTheTreeToTheRequestedDepth) {
    Sandbox box;
    box.file("top.bin", 5);
    box.file("a/b/c/deep.bin", 100);
    box.file("a/b/mid.bin", 10);
    box.file(".hidden/h", 1);
    box.file("X.app/Contents/bin", 2);
    box.dir("empty/inner");
    box.symlink(box.path("a"), "link");
    RecordingContext context;

    Value r = analyzeDisk(box.root(), 2, context);
    EXPECT_EQ(at(r, "path"), Value(box.root()));
    EXPECT_EQ(at(r, "size"), Value(118));
    EXPECT_EQ(at(r, "files"), Value(5));
    EXPECT_EQ(at(r, "scanned"), Value(5));
    EXPECT_EQ(at(r, "cancelled"), Value(false));
    EXPECT_EQ(child(r, "empty"), nullptr);  // empty folders never appear
    EXPECT_EQ(child(r, "link"), nullptr);   // links add nothing

    const Value* top = child(r, "top.bin");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(at(*top, "isDir"), Value(false));
    EXPECT_EQ(at(*top, "files"), Value(1));
    EXPECT_EQ(at(*top, "path"), Value(box.path("top.bin")));

    const Value* a = child(r, "a");
    ASSERT_NE(a, nullptr);
    const Value* b = child(*a, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(at(*b, "size"), Value(110));
    EXPECT_EQ(at(*b, "files"), Value(2));
    EXPECT_EQ(at(*b, "isDir"), Value(true));
    EXPECT_TRUE(kids(*b).empty());  // level 3 and below is summed into level 2
    EXPECT_EQ(at(*b, "path"), Value(box.path("a/b")));
    EXPECT_EQ(at(kids(r).front(), "name"), Value("a"));  // largest first

    for (std::int64_t depth : {0, -1}) {
        Value flat = analyzeDisk(box.root(), depth, context);
        EXPECT_EQ(at(flat, "size"), Value(118));
        EXPECT_TRUE(kids(flat).empty());
    }
    Value one = analyzeDisk(box.root(), 1, context);
    EXPECT_TRUE(kids(*child(one, "a")).empty());
    EXPECT_EQ(at(*child(one, "a"), "files"), Value(2));
}

TEST(AnalyzeDisk, KeepsFortyChildrenAndFoldsTheRest) {
    for (bool smallestEmpty : {false, true}) {
        Sandbox box;
        for (int i = 1; i <= 45; ++i) box.file("d" + std::to_string(i) + "/f", (smallestEmpty && i <= 5) ? 0 : i * 10);
        RecordingContext context;
        Value r = analyzeDisk(box.root(), 3, context);
        const wire::List& list = kids(r);
        if (smallestEmpty) {
            EXPECT_EQ(list.size(), 40u);
            for (const Value& c : list) EXPECT_EQ(c.find("isOther"), nullptr);
        } else {
            ASSERT_EQ(list.size(), 41u);
            const Value& other = list.back();
            EXPECT_EQ(other, Value(wire::Map{{"name", "\u2026"}, {"path", ""}, {"size", 150}, {"files", 0},
                                             {"isDir", false}, {"children", wire::List{}}, {"isOther", true}}));
        }
        EXPECT_EQ(at(list.front(), "size"), Value(450));
    }
}

TEST(AnalyzeDisk, NeverEntersMountedVolumesOrDevices) {
    Sandbox box;
    ::setenv("VELARIN_SYSROOT", box.root().c_str(), 1);
    box.file("Volumes/External/huge", 1000);
    box.file("System/Volumes/Data/huge", 1000);
    box.file("private/var/vm/swapfile", 1000);
    box.file("dev/disk", 1000);
    box.file("System/Library/kept", 7);
    box.file("private/var/log/kept", 3);
    RecordingContext context;
    Value r = analyzeDisk(box.root(), 5, context);
    ::unsetenv("VELARIN_SYSROOT");
    EXPECT_EQ(at(r, "size"), Value(10));
    EXPECT_EQ(child(r, "Volumes"), nullptr);
    EXPECT_EQ(child(r, "dev"), nullptr);
}

TEST(AnalyzeDisk, ReportsProgressAndStopsWhenCancelled) {
    Sandbox box;
    for (int i = 0; i < 4100; ++i) box.file("many/f" + std::to_string(i), 1);
    RecordingContext context;
    Value r = analyzeDisk(box.root(), 2, context);
    ASSERT_EQ(context.events.size(), 3u);  // every 2000th file, then the forced final one
    EXPECT_EQ(context.events[0].count, 2000);
    EXPECT_FALSE(context.events[0].force);
    EXPECT_EQ(context.events[2].path, "");
    EXPECT_EQ(context.events[2].count, 4100);
    EXPECT_EQ(context.events[2].bytes, 4100);
    EXPECT_TRUE(context.events[2].force);

    RecordingContext cancelling;
    cancelling.cancelAfterPolls = 101;
    Value partial = analyzeDisk(box.root(), 2, cancelling);
    EXPECT_EQ(at(partial, "cancelled"), Value(true));
    EXPECT_EQ(at(partial, "scanned"), Value(100));  // "many" itself took one poll
    ASSERT_FALSE(cancelling.events.empty());
    EXPECT_TRUE(cancelling.events.back().force);
}

TEST(AnalyzeDisk, AnUnwalkableRootGivesTheBareRootMap) {
    Sandbox box;
    RecordingContext context;
    std::string missing = box.path("missing");
    Value r = analyzeDisk(missing, 3, context);
    EXPECT_EQ(r, Value(wire::Map{{"name", "missing"}, {"path", missing}, {"size", 0}, {"files", 0},
                                 {"isDir", true}, {"children", wire::List{}}}));
    EXPECT_TRUE(context.events.empty());
}

TEST(AnalyzeDisk, NamesTheRootByItsLastComponent) {
    Sandbox box;
    box.file("x/f", 1);
    RecordingContext context;
    EXPECT_EQ(at(analyzeDisk(box.path("x") + "/", 1, context), "name"), Value("x"));
    // Children of a root given with a trailing slash are joined as plain strings.
    EXPECT_EQ(at(kids(analyzeDisk(box.path("x") + "/", 1, context))[0], "path"), Value(box.path("x") + "//f"));
}

}  // namespace
