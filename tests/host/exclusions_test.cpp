#include <gtest/gtest.h>

#include <set>

#include "host/scan/exclusions.h"
#include "host/scan/walker.h"
#include "tests/fixtures/sandbox.h"

using velarin::scan::Exclusions;
using velarin::scan::WalkEntry;
using velarin::scan::Walker;
using velarin::testing::Sandbox;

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

}  // namespace
