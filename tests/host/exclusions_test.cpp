#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "host/scan/exclusions.h"
#include "host/scan/large_files.h"
#include "host/scan/walker.h"
#include "protocol/methods.h"
#include "wire/standard_codec.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"

using velarin::scan::Exclusions;
using velarin::scan::WalkEntry;
using velarin::scan::Walker;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
namespace protocol = velarin::protocol;

namespace {

Exclusions parsed(const std::vector<std::string>& patterns) {
    auto result = Exclusions::parse(patterns);
    EXPECT_TRUE(std::holds_alternative<Exclusions>(result)) << std::get<std::string>(result);
    return std::get<Exclusions>(result);
}

TEST(Exclusions, NamesMatchAnywhereAbsolutePathsMatchOneItem) {
    const Exclusions exclude = parsed({"node_modules", "*.iso", "/home/me/VMs/", "/srv/*/cache", "build?"});
    struct Case {
        const char* path;
        bool excluded;
    };
    const Case cases[] = {
        {"/home/me/app/node_modules", true},
        {"/home/me/app/node_modules_old", false},
        {"/home/me/disc.iso", true},
        {"/home/me/disc.ISO", false},  // exact in case, as names are
        {"/home/me/VMs", true},
        {"/home/me/VMs2", false},
        {"/home/other/VMs", false},
        {"/srv/web/cache", true},
        {"/srv/web/deep/cache", false},  // "*" stays inside one name
        {"/tmp/build1", true},
        {"/tmp/build", false},
    };
    for (const Case& c : cases) {
        const std::string_view path = c.path;
        EXPECT_EQ(exclude.excludes(path, path.substr(path.rfind('/') + 1)), c.excluded) << c.path;
    }
}

TEST(Exclusions, AnItemIsCoveredByItsOwnMatchOrByAFolderAboveIt) {
    const Exclusions exclude = parsed({"node_modules", "/home/me/.cache/keep", "/srv/*/cache"});
    const std::pair<const char*, bool> cases[] = {
        {"/home/me/.cache/keep", true},
        {"/home/me/.cache/keep/deep/file", true},
        {"/home/me/.cache/keeper", false},
        {"/home/me/.cache", false},  // a folder above an exclusion is not left out whole
        {"/home/me/app/node_modules/x/y", true},
        {"/srv/web/cache/blob", true},
        {"/srv/web/other/cache", false},
        {"/", false},
    };
    for (const auto& [path, covered] : cases) EXPECT_EQ(exclude.covers(path), covered) << path;
    EXPECT_FALSE(parsed({}).covers("/anything"));
}

TEST(Exclusions, APatternThatCannotBeMeantIsRefusedInWords) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{""}, "is empty"},
        {{"/"}, "would leave out everything"},
        {{"///"}, "would leave out everything"},
        {{"ok", "a/b"}, "must be a name"},
        {{std::string("a\0b", 3)}, "NUL"},
    };
    for (const auto& [patterns, says] : cases) {
        auto result = Exclusions::parse(patterns);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << says;
        EXPECT_NE(std::get<std::string>(result).find(says), std::string::npos) << std::get<std::string>(result);
    }
}

TEST(Exclusions, TheWalkNeitherVisitsNorEntersWhatIsLeftOutAndCountsIt) {
    Sandbox box;
    box.file("app/node_modules/pkg/index.js", 10);
    box.file("app/src/main.c", 10);
    box.file("disc.iso", 10);
    box.file("VMs/disk.img", 10);
    box.file("keep/VMs/disk.img", 10);
    const auto exclude = std::make_shared<const Exclusions>(parsed({"node_modules", "*.iso", box.path("VMs")}));
    for (int threads : {1, 4}) {
        std::set<std::string> seen;
        std::mutex mutex;
        Walker walker({.exclude = exclude, .threads = threads});
        ASSERT_TRUE(walker.walk(box.root(), [&](WalkEntry& e) {
            std::lock_guard lock(mutex);
            seen.insert(e.path().substr(box.root().size() + 1));
            return Walker::Step::Continue;
        }));
        EXPECT_EQ(seen, (std::set<std::string>{"app", "app/src", "app/src/main.c", "keep", "keep/VMs",
                                                "keep/VMs/disk.img"}))
            << threads;
        EXPECT_EQ(walker.excluded(), 3) << threads;
    }
}

// An answer as the other side of the channel reads it: encoded in a reply, then decoded (the large ones
// come already encoded).
template <typename Record>
Record received(wire::Value answer) {
    wire::MethodResponse reply = wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(std::move(answer)));
    return protocol::decode<Record>(std::get<wire::Value>(reply));
}

// The same tree for every scan that walks: what the exclusions name is neither reported nor counted,
// and the answer says how many entries were left out. A copy inside an excluded folder is no copy.
TEST(Exclusions, EveryWalkingScanLeavesOutWhatIsExcludedAndSaysHowMuch) {
    Sandbox box;
    // Five files alike (same length, same bytes): copies of one another, unless left out.
    for (const char* path : {"r/keep/a.bin", "r/keep/b.bin", "r/VMs/disk.img", "r/proj/node_modules/c.bin", "r/disc.iso"})
        box.file(path, 3 << 20);
    const auto exclude = std::make_shared<const Exclusions>(parsed({"node_modules", "*.iso", box.path("r/VMs")}));
    const std::string root = box.path("r");
    RecordingContext context;

    const auto large = std::get<protocol::LargeFiles>(
        velarin::scan::scanLargeFiles(root, 1, "/nowhere", context, false, {}, exclude));
    std::set<std::string> listed;
    for (const protocol::FileItem& item : large.items) listed.insert(item.path.substr(root.size() + 1));
    EXPECT_EQ(listed, (std::set<std::string>{"keep/a.bin", "keep/b.bin"}));
    EXPECT_EQ(large.excluded, 3);
    EXPECT_EQ(large.scanned, 2);

    // Without exclusions all five are alike; with them only the two kept ones form a group.
    auto dupes = std::get<velarin::scan::DuplicateReport>(velarin::scan::findDuplicates(root, 1, "/nowhere", context, exclude));
    ASSERT_EQ(dupes.groups.size(), 1u);
    EXPECT_EQ(dupes.groups[0].count, 2u);
    const auto answer = received<protocol::Duplicates>(velarin::scan::duplicatesAnswer(dupes));
    EXPECT_EQ(answer.excluded, 3);
    EXPECT_EQ(answer.groups.size(), 1u);

    const auto disk = received<protocol::DiskUsage>(protocol::encode(velarin::scan::analyzeDisk(root, 2, context, exclude)));
    EXPECT_EQ(disk.excluded, 3);
    EXPECT_EQ(disk.scanned, 2);
    std::set<std::string> children;
    for (const protocol::DiskNode& child : disk.root.children) children.insert(child.name);
    EXPECT_EQ(children, (std::set<std::string>{"keep"}));  // proj holds only what is excluded: no files, not shown

    // No exclusions: everything is there again, and nothing is said to be left out.
    const auto all = received<protocol::DiskUsage>(protocol::encode(velarin::scan::analyzeDisk(root, 2, context)));
    EXPECT_EQ(all.excluded, 0);
    EXPECT_EQ(all.scanned, 5);
}

// The patterns come over the channel as a list of texts; anything else is refused, not read as none.
TEST(Exclusions, TheScansReadTheirExcludeArgumentStrictly) {
    namespace request = protocol::request;
    const wire::Value good = wire::Map{{"exclude", wire::List{wire::Value("node_modules"), wire::Value("/srv/x")}}};
    EXPECT_EQ(request::ScanLargeFiles::read(protocol::Arguments(good), "/h").exclude,
              (std::vector<std::string>{"node_modules", "/srv/x"}));
    EXPECT_EQ(request::ScanJunk::read(protocol::Arguments(good), "/h").exclude.size(), 2u);
    EXPECT_TRUE(request::AnalyzeDisk::read(protocol::Arguments(wire::Map{}), "/h").exclude.empty());
    for (const wire::Value& bad : {wire::Value(wire::Map{{"exclude", "node_modules"}}),
                                   wire::Value(wire::Map{{"exclude", wire::List{wire::Value("a"), wire::Value(3)}}})}) {
        EXPECT_THROW(request::ScanDuplicates::read(protocol::Arguments(bad), "/h"), protocol::ArgumentError);
        EXPECT_THROW(request::AnalyzeDisk::read(protocol::Arguments(bad), "/h"), protocol::ArgumentError);
    }
    // A round trip keeps the bytes of a name that is not UTF-8.
    const request::ScanDuplicates sent{"/r", 1, {std::string("caf\xe9")}};
    EXPECT_EQ(request::ScanDuplicates::read(protocol::Arguments(sent.encode()), "/h"), sent);
}

}  // namespace
