/*
 * Builds small throwaway machines as folders on disk, points the junk scan at them through
 * environment variables, and checks the encoded result: which items a category lists, their order,
 * names, sizes and totals. Machine lays out the folders and sets the environment before `scanJunk`
 * runs, and its helpers pick one category out of the result. CancelAfter replaces the plain
 * recording context where a scan must stop at an exact poll. Other tests cover unreadable folders,
 * a home folder behind a link, and exclusions.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/scan/junk_scanner.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin::scan;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

namespace {

// Sizes are space on disk: fixtures written in whole blocks keep their order and sums.
constexpr std::int64_t kBlock = 4096;

// Compared as a whole list, so the order counts as well as the names. A cancelled scan is expected
// to return a leading part of it.
const std::vector<std::string> kCategoryIds = {"userCache",    "userLogs",   "systemCache", "temp",
                                               "trash",        "developer",  "browsers",    "crashReports",
                                               "savedState",   "mail",       "iosBackups",  "localization"};

// A small machine: a home folder, a temporary folder given with a trailing slash, and a system root.
struct Machine {
    // Members are initialised in the order of declaration: the sandbox must exist before `home`
    // and `sys` are made in it, and `env` reads both. On destruction `env` goes first, while the
    // folders it names still exist.
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    ScopedEnv env{{"HOME", home}, {"TMPDIR", box.dir("tmp") + "/"}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", "macos"}};

    // The pointer leads into `result`, so it is good only while that value lives. Null when the
    // scan did not report the category.
    const Value* category(const Value& result, std::string_view id) const {
        for (const Value& c : listAt(result, "categories"))
            if (at(c, "id") == Value(id)) return &c;
        return nullptr;
    }
    // The category must be in the result, even if empty, since the pointer is not checked here.
    // Items keep the scan's order, so comparing the list also checks the sorting.
    std::vector<std::string> paths(const Value& result, std::string_view id) const {
        std::vector<std::string> out = column(listAt(*category(result, id), "items"), "path");
        // Cuts the sandbox's root but keeps the slash after it: with the root "/r/box",
        // "/r/box/home/x" becomes "/home/x".
        for (std::string& p : out) p = p.substr(box.root().size());
        return out;
    }
};

TEST(Junk, WalksTheCategoryTableOfTheMachine) {
    Machine m;
    Sandbox& box = m.box;
    box.file("home/Library/Caches/com.app.one/data", 1000 * kBlock);
    box.file("home/Library/Caches/Google/Chrome/cache", 500 * kBlock);  // a browsers root: its parent is not listed
    box.file("home/Library/Caches/Google/other", 50 * kBlock);          // so this is reported nowhere
    box.file("home/Library/Caches/Firefox/x", 300 * kBlock);
    box.dir("home/Library/Caches/empty");
    box.file("home/Library/Logs/app.log", 10 * kBlock);
    // Lies inside the logs folder, but is expected under crashReports and not under userLogs as
    // well.
    box.file("home/Library/Logs/DiagnosticReports/crash1.ips", 20 * kBlock);
    box.file("sys/Library/Logs/DiagnosticReports/sys.crash", 30 * kBlock);
    box.file("sys/Library/Logs/system.log", 5 * kBlock);
    box.file("sys/private/var/log/wifi.log", 7 * kBlock);
    box.file("tmp/t1", 40 * kBlock);
    box.file("sys/private/tmp/p", 3 * kBlock);
    box.file("C/cached", 11 * kBlock);  // the "C" folder beside the temporary folder
    box.file("home/.Trash/old.doc", 60 * kBlock);
    box.file("home/.gradle/caches/x", 70 * kBlock);
    box.file("home/.npm/_cacache/y", 80 * kBlock);
    box.file("home/Library/Saved Application State/com.x.savedState/data", 9 * kBlock);
    const std::string res = "sys/Applications/Name.app/Contents/Resources/";
    box.file(res + "de.lproj/L", 25 * kBlock);
    box.file(res + "en_GB.lproj/L", 4 * kBlock);  // "en-gb" is spared, "en_gb" is not
    for (const char* spared : {"Base.lproj", "en.lproj", "English.lproj", "fa.lproj"}) box.file(res + spared + "/L", 99 * kBlock);
    box.dir(res + "fr.lproj");  // empty: not reported
    box.file("home/Applications/Other.app/Contents/Resources/de.lproj/x", 6 * kBlock);
    box.file("sys/Applications/Utilities/Deep.app/Contents/Resources/de.lproj/x", 6 * kBlock);  // subfolders are not searched

    RecordingContext context;
    // No folders are passed in: the scan finds them through the environment that `m` has set, so
    // `m` must outlive the call.
    Value r = velarin::protocol::encode(scanJunk(context));
    EXPECT_EQ(column(listAt(r, "categories"), "id"), kCategoryIds);
    EXPECT_EQ(m.paths(r, "userCache"), (std::vector<std::string>{"/home/Library/Caches/com.app.one"}));
    // Largest first across the category's roots, not root by root: 10, 7, then 5 blocks.
    EXPECT_EQ(m.paths(r, "userLogs"), (std::vector<std::string>{"/home/Library/Logs/app.log", "/sys/private/var/log/wifi.log",
                                                                "/sys/Library/Logs/system.log"}));
    EXPECT_EQ(m.paths(r, "crashReports"), (std::vector<std::string>{"/sys/Library/Logs/DiagnosticReports/sys.crash",
                                                                    "/home/Library/Logs/DiagnosticReports/crash1.ips"}));
    EXPECT_EQ(m.paths(r, "systemCache"), (std::vector<std::string>{"/C/cached"}));
    // The temporary folder, given with a trailing slash, is resolved once; its children join the result.
    EXPECT_EQ(m.paths(r, "temp"), (std::vector<std::string>{"/tmp/t1", "/sys/private/tmp/p"}));
    EXPECT_EQ(m.paths(r, "trash"), (std::vector<std::string>{"/home/.Trash/old.doc"}));
    EXPECT_EQ(m.paths(r, "savedState"), (std::vector<std::string>{"/home/Library/Saved Application State/com.x.savedState"}));
    EXPECT_TRUE(m.paths(r, "mail").empty());

    const wire::List& developer = listAt(*m.category(r, "developer"), "items");
    EXPECT_EQ(column(developer, "name"), (std::vector<std::string>{"~/.npm/_cacache", "~/.gradle/caches"}));
    // A developer item here is a root taken whole, and its time is reported as 0. The trash item
    // further down, a child of its root, carries a real time.
    EXPECT_EQ(at(developer[0], "modified"), Value(0));
    EXPECT_EQ(at(developer[0], "isDir"), Value(true));
    EXPECT_EQ(column(listAt(*m.category(r, "browsers"), "items"), "name"),
              (std::vector<std::string>{"~/Library/Caches/Google/Chrome", "~/Library/Caches/Firefox"}));
    // Sorted by size over all applications, 25, 6 and 4 blocks, so the item of Other.app falls
    // between the two of Name.app.
    EXPECT_EQ(column(listAt(*m.category(r, "localization"), "items"), "name"),
              (std::vector<std::string>{"Name.app \u00b7 de.lproj", "Other.app \u00b7 de.lproj", "Name.app \u00b7 en_GB.lproj"}));

    const Value& trashItem = listAt(*m.category(r, "trash"), "items")[0];
    EXPECT_EQ(at(trashItem, "name"), Value("old.doc"));
    EXPECT_EQ(at(trashItem, "isDir"), Value(false));
    EXPECT_EQ(at(trashItem, "size"), Value(60 * kBlock));
    EXPECT_GT(*at(trashItem, "modified").asInt(), 1'600'000'000);
    EXPECT_EQ(at(*m.category(r, "userCache"), "size"), Value(1000 * kBlock));

    // One term for each listed item, 18 in all, which add up to 2180 blocks. The 50 blocks beside
    // Chrome, the four spared languages of 99 each and the 6 of Deep.app must not be in it.
    const std::int64_t total = (1000 + 10 + 7 + 5 + 11 + 40 + 3 + 60 + 80 + 70 + 500 + 300 + 30 + 20 + 9 + 25 + 6 + 4) * kBlock;
    EXPECT_EQ(at(r, "total"), Value(total));
    EXPECT_EQ(at(r, "count"), Value(18));
    EXPECT_EQ(at(r, "cancelled"), Value(false));
    // Stops the test here if nothing was reported, because `front()` and `back()` on an empty list
    // are undefined.
    ASSERT_FALSE(context.events.empty());
    // The last report is a forced summary: no path, and the same count and bytes as the result.
    // The first one names an item and has the count 1, so the count grows as items are found.
    EXPECT_EQ(context.events.back().path, "");
    EXPECT_EQ(context.events.back().count, 18);
    EXPECT_EQ(context.events.back().bytes, total);
    EXPECT_TRUE(context.events.back().force);
    EXPECT_EQ(context.events.front().path, box.path("home/Library/Caches/com.app.one"));
    EXPECT_EQ(context.events.front().count, 1);
}

TEST(Junk, AnEmptyMachineStillHasEveryCategory) {
    Machine m;
    RecordingContext context;
    Value r = velarin::protocol::encode(scanJunk(context));
    EXPECT_EQ(column(listAt(r, "categories"), "id"), kCategoryIds);
    for (const Value& c : listAt(r, "categories")) {
        EXPECT_EQ(at(c, "size"), Value(0));
        EXPECT_TRUE(listAt(c, "items").empty());
    }
    EXPECT_EQ(at(r, "count"), Value(0));
}

// Cancels a set number of polls after a progress report for `trigger`.
class CancelAfter : public RecordingContext {
public:
    // With `polls` at 2, the first two polls after the trigger return false, and the third and
    // later ones return true.
    CancelAfter(std::string trigger, int polls) : trigger_(std::move(trigger)), left_(polls) {}
    // The counter moves only once armed, because `&&` skips its right side before that. Polls made
    // before the trigger therefore do not use up the budget.
    bool isCancelled() const override { return armed_ && --left_ < 0; }
    void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes, bool force) override {
        // The path must match exactly. Arming comes from the report, so the next poll is the first
        // one counted.
        if (path == trigger_) armed_ = true;
        RecordingContext::progress(task, path, count, bytes, force);
    }

private:
    std::string trigger_;
    bool armed_ = false;
    // Mutable because `isCancelled` is const but has to count its calls.
    mutable int left_;
};

TEST(Junk, ACancelWhileMeasuringKeepsWhatWasFound) {
    Machine m;
    m.box.file("home/.Trash/old.doc", 60);
    for (int i = 0; i < 100; ++i) m.box.file("home/Library/Developer/Xcode/DerivedData/f" + std::to_string(i), 10);
    m.box.file("home/.gradle/caches/x", 70);
    m.box.file("home/Library/Caches/Firefox/x", 300);
    // The developer category check, the DerivedData root check, the look for anything in use through its
    // 100 entries, then 50 entries of the measurement.
    CancelAfter context(m.box.path("home/.Trash/old.doc"), 152);
    Value r = velarin::protocol::encode(scanJunk(context));
    // The 153rd poll stops the scan inside developer. That category is kept with what it has,
    // while browsers and those after it are missing altogether, although Firefox has a cache to
    // list.
    EXPECT_EQ(column(listAt(r, "categories"), "id"),
              (std::vector<std::string>{"userCache", "userLogs", "systemCache", "temp", "trash", "developer"}));
    const wire::List& developer = listAt(*m.category(r, "developer"), "items");
    ASSERT_EQ(developer.size(), 1u);
    EXPECT_EQ(at(developer[0], "name"), Value("~/Library/Developer/Xcode/DerivedData"));
    // The partial size measured up to the cancel.
    const std::int64_t file = velarin::testing::onDisk(m.box.path("home/Library/Developer/Xcode/DerivedData/f0"));
    // Half of the 100 files had been measured. The sum is exact, so the folder's own space on disk
    // is not part of it.
    EXPECT_EQ(at(developer[0], "size"), Value(50 * file));
    // The trash item was complete before the cancel; the Gradle cache was not reached and adds
    // nothing.
    EXPECT_EQ(at(r, "total"), Value(50 * file + velarin::testing::onDisk(m.box.path("home/.Trash/old.doc"))));
    EXPECT_EQ(at(r, "cancelled"), Value(true));
    EXPECT_TRUE(context.events.back().force);
}

TEST(Junk, UnreadableRootsAndChildrenArePassedOver) {
    Machine m;
    m.box.file("home/Library/Caches/open/x", 10);
    m.box.file("home/Library/Caches/closed/x", 10);
    ::chmod(m.box.path("home/Library/Caches/closed").c_str(), 0);
    m.box.file("home/Library/Logs/x.log", 5);
    // The user's own files: only their owner can ask the kernel whether a process it cannot look into
    // holds them.
    velarin::testing::giveToNobody(m.box.path("home"));
    ::chmod(m.box.path("home/Library/Logs").c_str(), 0);
    // Mode 0 does not keep root out, so the scan has to run unprivileged for the closed folders to
    // matter. Only a number comes back from the call, hence the count and not the items.
    std::int64_t count = velarin::testing::runUnprivileged([] {
        RecordingContext context;
        return *at(velarin::protocol::encode(scanJunk(context)), "count").asInt();
    });
    // Just `open`: its sibling `closed` cannot be read, and the Logs root is passed over with its
    // file.
    EXPECT_EQ(count, 1);
}

// Category roots are resolved once: with a home folder reached through a link, the items lie under the
// link's target, so that no reported path has a link in its parent chain. Names still start with "~".
TEST(Junk, RootsReachedThroughALinkReportPathsUnderItsTarget) {
    // Set up by hand because Machine makes `home` a real folder, and here it has to be a link.
    Sandbox box;
    const std::string real = box.dir("real-home");
    box.symlink(real, "home");
    ScopedEnv env{{"HOME", box.path("home")}, {"TMPDIR", box.dir("tmp")}, {"VELARIN_SYSROOT", box.dir("sys")},
                  {"VELARIN_PROFILE", "macos"}};
    box.file("real-home/Library/Caches/com.app/data", 10);
    box.file("real-home/.gradle/caches/x", 20);
    RecordingContext context;
    Value r = velarin::protocol::encode(scanJunk(context));
    // Resolved in full, since the sandbox's own path may itself run through a link.
    const std::string target = std::filesystem::canonical(real).string();
    auto items = [&](std::string_view id) -> const wire::List& {
        for (const Value& c : listAt(r, "categories"))
            if (at(c, "id") == Value(id)) return listAt(c, "items");
        // Static, so that the returned reference stays valid after the lambda ends. A missing
        // category then fails the comparison instead of dereferencing null.
        static const wire::List none;
        return none;
    };
    EXPECT_EQ(column(items("userCache"), "path"), (std::vector<std::string>{target + "/Library/Caches/com.app"}));
    EXPECT_EQ(column(items("developer"), "path"), (std::vector<std::string>{target + "/.gradle/caches"}));
    // The "~" appears although the item's path no longer starts with the value of HOME.
    EXPECT_EQ(column(items("developer"), "name"), (std::vector<std::string>{"~/.gradle/caches"}));
}

// Cleaning removes an item whole: one the exclusions cover, or that holds anything they leave out, is
// not offered at all; what they left out is counted.
TEST(Junk, ExclusionsKeepItemsOutAndItemsHoldingThem) {
    Machine m;
    Sandbox& box = m.box;
    box.file("home/Library/Caches/com.app.one/data", 10 * kBlock);
    box.file("home/Library/Caches/com.app.keep/data", 10 * kBlock);         // excluded by name
    box.file("home/Library/Caches/com.app.mixed/sub/keep.db", 10 * kBlock);  // holds an excluded file
    box.file("home/Library/Caches/com.app.mixed/sub/other", 10 * kBlock);
    box.file("home/.gradle/caches/x", 10 * kBlock);                         // a whole root, excluded by path
    // The two bare names match at different depths, one an item itself and one a file two levels
    // down. The path covers what lies below it, so excluding `.gradle` takes out `.gradle/caches`.
    auto parsed = Exclusions::parse({"com.app.keep", "keep.db", box.path("home/.gradle")});
    // Must come before `std::get`, which throws if the parse gave the other alternative.
    ASSERT_TRUE(std::holds_alternative<Exclusions>(parsed));
    const auto exclude = std::make_shared<const Exclusions>(std::get<Exclusions>(parsed));

    RecordingContext context;
    Value r = velarin::protocol::encode(scanJunk(context, exclude));
    EXPECT_EQ(m.paths(r, "userCache"), (std::vector<std::string>{"/home/Library/Caches/com.app.one"}));
    EXPECT_TRUE(m.paths(r, "developer").empty());
    // One each for com.app.keep, com.app.mixed with its keep.db, and the Gradle cache.
    EXPECT_EQ(at(r, "excluded"), Value(3));
    EXPECT_EQ(at(r, "total"), Value(10 * kBlock));

    // The same machine without exclusions lists all three caches, which shows that the exclusions,
    // and not the layout, kept two of them out above.
    Value all = velarin::protocol::encode(scanJunk(context));
    EXPECT_EQ(m.paths(all, "userCache").size(), 3u);
    EXPECT_EQ(at(all, "excluded"), Value(0));
}

}  // namespace
