#include <gtest/gtest.h>


#include "host/core/runners.h"
#include "host/delete/deleter.h"
#include "host/platform/privileged_shell.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin::deletion;
using velarin::testing::at;
using velarin::testing::listAt;
using velarin::testing::readFile;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

using velarin::testing::duBytes;
using velarin::testing::onDisk;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> strings(const Value& list) {
    std::vector<std::string> out;
    for (const Value& v : *list.asList()) out.push_back(*v.asString());
    return out;
}

// A sandbox machine whose script runner is the fake one.
struct Machine {
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string log = box.path("osascript.log");
    ScopedEnv env{{"HOME", home}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", "macos"}, {"FAKE_OSASCRIPT_LOG", log}};
    Machine() {
        box.dir("sys/usr/bin");
        // A copy, not a link: the build folder may be closed to the unprivileged user some tests become.
        std::filesystem::copy_file(FAKE_OSASCRIPT, box.path("sys/usr/bin/osascript"));
        ::chmod(box.path("sys/usr/bin/osascript").c_str(), 0755);
    }
};

TEST(PrivilegedScript, QuotesEveryPathAsOneWord) {
    struct Case {
        std::vector<std::string> paths;
        std::string script;
    };
    const Case cases[] = {
        {{"/a b/c"}, R"(do shell script "rm -rf -- '/a b/c'" with administrator privileges)"},
        {{"/it's"}, R"(do shell script "rm -rf -- '/it'\\''s'" with administrator privileges)"},
        {{"/say \"hi\""}, R"(do shell script "rm -rf -- '/say \"hi\"'" with administrator privileges)"},
        {{"/back\\slash"}, R"(do shell script "rm -rf -- '/back\\slash'" with administrator privileges)"},
        {{"-rf", "/x/$(reboot)"}, R"(do shell script "rm -rf -- '-rf' '/x/$(reboot)'" with administrator privileges)"},
    };
    ScopedEnv mac{{"VELARIN_PROFILE", "macos"}};
    for (const Case& c : cases)
        EXPECT_EQ(velarin::platform::privilegedAppleScript(removalCommand(c.paths)), c.script) << c.paths[0];
    // GNU rm can also stay on each path's own file system.
    ScopedEnv linux{{"VELARIN_PROFILE", "linux"}};
    EXPECT_EQ(removalCommand({"/a b"}), "rm -rf --one-file-system -- '/a b'");
}

TEST(Runners, AnswerOutputsAsThePartsSay) {
    Machine m;
    EXPECT_EQ(velarin::run("/nonexistent/program", {}), "");
    EXPECT_EQ(velarin::run("/bin/sh", {"-c", "printf 'out'; printf 'err' >&2; exit 4"}), "out");
    EXPECT_EQ(velarin::run("/bin/sh", {"-c", "printf '\\377'"}), "");  // not UTF-8

    ScopedEnv output{{"FAKE_OSASCRIPT_OUTPUT", "  word \n"}};
    EXPECT_EQ(velarin::runAppleScriptResult("return 1"), (velarin::ScriptResult{true, "word"}));
    EXPECT_EQ(velarin::runAppleScriptResult(R"(do shell script "echo '  it failed ' >&2; exit 3" with administrator privileges)"),
              (velarin::ScriptResult{false, "it failed"}));
    ScopedEnv refuse{{"FAKE_OSASCRIPT_REFUSE", "1"}};
    EXPECT_EQ(velarin::runAppleScriptResult("return 1"),
              (velarin::ScriptResult{false, "0:143: execution error: User canceled. (-128)"}));
}

TEST(Deletion, RemovesItemsForGoodWithoutFollowingLinks) {
    Machine m;
    Sandbox& box = m.box;
    const std::string big = box.file("work/big.bin", 10'000'000, /*sparse=*/true);
    box.file("outside/keep.txt", 5);
    box.file("work/folder/inner/f", 30);
    box.symlink(box.path("outside"), "work/folder/link-out");
    const std::string odd = box.file("work/caf\xe9-\xff.txt", 7);
    const std::string dangling = box.symlink(box.path("nowhere"), "work/dangling");

    // Space on disk: the sparse file gives back its few blocks, not its ten million bytes of length.
    const std::int64_t space = onDisk(big) + duBytes(box.path("work/folder")) + onDisk(odd) + onDisk(dangling);
    RecordingContext context;
    Value r = deleteItems({big, box.path("work/folder"), box.path("missing"), odd, big, dangling}, false, false, context);
    EXPECT_EQ(at(r, "freed"), Value(space));
    EXPECT_LT(space, 1'000'000);
    EXPECT_TRUE(listAt(r, "failed").empty());
    EXPECT_TRUE(listAt(r, "inTrash").empty());
    EXPECT_EQ(at(r, "inTrashBytes"), Value(0));
    EXPECT_EQ(at(r, "error"), Value(""));
    for (const char* gone : {"work/big.bin", "work/folder", "work/dangling"}) EXPECT_FALSE(exists(box.path(gone))) << gone;
    EXPECT_FALSE(exists(odd));
    EXPECT_TRUE(exists(box.path("outside/keep.txt")));  // the link's target is untouched

    std::vector<std::int64_t> counts;
    for (const auto& e : context.events) counts.push_back(e.count);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 4, 6, 6}));  // missing paths report nothing
    EXPECT_TRUE(context.events.back().force);
    EXPECT_EQ(context.events.back().path, "");

    RecordingContext empty;
    EXPECT_EQ(deleteItems({}, false, true, empty),
              Value(wire::Map{{"freed", 0}, {"failed", wire::List{}}, {"inTrash", wire::List{}}, {"inTrashBytes", 0}, {"error", ""}}));
    ASSERT_EQ(empty.events.size(), 1u);
    EXPECT_EQ(empty.events[0].count, 0);
    EXPECT_FALSE(exists(m.log));  // nothing asked for a password
}

TEST(Deletion, PassesThroughTheTrashOfEitherProfile) {
    for (const char* profile : {"macos", "linux"}) {
        Machine m;
        ScopedEnv env{{"VELARIN_PROFILE", profile}};
        ::unsetenv("XDG_DATA_HOME");
        const std::string file = m.box.file("work/report.pdf", 4000);
        m.box.file("home/.Trash/report.pdf", 1);  // a name already taken in the Trash
        const std::int64_t space = onDisk(file);
        RecordingContext context;
        Value r = deleteItems({file}, true, false, context);
        EXPECT_EQ(at(r, "freed"), Value(space)) << profile;
        EXPECT_TRUE(listAt(r, "inTrash").empty());
        EXPECT_FALSE(exists(file));
        const std::string trash = std::string(profile) == "macos" ? m.home + "/.Trash" : m.home + "/.local/share/Trash/files";
        EXPECT_TRUE(std::filesystem::is_directory(trash)) << profile;  // made where it belongs, not in the working folder
        EXPECT_FALSE(exists(trash + "/report 2.pdf"));
        if (std::string(profile) == "linux") {
            EXPECT_TRUE(std::filesystem::is_empty(m.home + "/.local/share/Trash/info"));
        }
    }
}

TEST(Deletion, WhatResistsIsReportedWithItsMessage) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Machine m;
    Sandbox& box = m.box;
    ::chmod(box.dir("work").c_str(), 0777);
    for (int i = 0; i < 4; ++i) box.file("work/stuck" + std::to_string(i) + "/ro/f", 10);
    box.file("work/free.txt", 3);
    velarin::testing::giveToNobody(box.path("work"));
    velarin::testing::giveToNobody(m.home);
    for (int i = 0; i < 4; ++i) ::chmod(box.path("work/stuck" + std::to_string(i) + "/ro").c_str(), 0555);

    const std::int64_t freeSpace = onDisk(box.path("work/free.txt"));
    const std::int64_t stuckSpace = duBytes(box.path("work/stuck0"));
    // Permanently, no retry: four folders fail, three messages; their other contents are removed.
    std::int64_t outcome = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = deleteItems({box.path("work/stuck0"), box.path("work/stuck1"), box.path("work/stuck2"),
                               box.path("work/stuck3"), box.path("work/free.txt")}, false, false, context);
        std::string error = *at(r, "error").asString();
        bool ok = listAt(r, "failed").size() == 4 && std::count(error.begin(), error.end(), '\n') == 2 &&
                  error.find("Permission denied") != std::string::npos && at(r, "freed") == Value(freeSpace);
        return std::int64_t{ok ? 1 : 0};
    });
    EXPECT_EQ(outcome, 1);

    // By way of the Trash: the folder reaches the Trash but cannot be purged from it.
    outcome = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = deleteItems({box.path("work/stuck0")}, true, false, context);
        bool ok = strings(at(r, "inTrash")) == std::vector<std::string>{box.path("work/stuck0")} &&
                  at(r, "inTrashBytes") == Value(stuckSpace) && listAt(r, "failed").empty() && at(r, "error") == Value("");
        return std::int64_t{ok ? 1 : 0};
    });
    EXPECT_EQ(outcome, 1);
}

TEST(Deletion, RetriesWhatResistedInOnePrivilegedBatch) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (bool refuse : {false, true}) {
        Machine m;
        Sandbox& box = m.box;
        const std::string a = box.file("locked/it's \"quoted\"/f", 100);
        const std::string b = box.file("locked/-dash", 20);
        ScopedEnv env{{refuse ? "FAKE_OSASCRIPT_REFUSE" : "FAKE_OSASCRIPT_ELEVATE", "1"}};
        ::close(::open(m.log.c_str(), O_WRONLY | O_CREAT, 0666));
        ::chmod(m.log.c_str(), 0666);
        const std::int64_t space = onDisk(a) + onDisk(box.path("locked/it's \"quoted\"")) + onDisk(b);
        std::int64_t freed = velarin::testing::runWithEffectiveUserDropped([&] {
            RecordingContext context;
            Value r = deleteItems({box.path("locked/it's \"quoted\""), b}, false, true, context);
            bool failedAsExpected = listAt(r, "failed").size() == (refuse ? 2u : 0u);
            // The first failures are described either way; the prompt's refusal is added to them.
            const std::string& error = *at(r, "error").asString();
            bool message = error.starts_with("“" + box.path("locked/it's \"quoted\"") + "” could not be removed: Permission denied") &&
                           error.ends_with("User canceled. (-128)") == refuse;
            return failedAsExpected && message ? *at(r, "freed").asInt() : -1;
        });
        EXPECT_EQ(freed, refuse ? 0 : space) << refuse;
        EXPECT_EQ(exists(a), refuse);
        EXPECT_EQ(exists(b), refuse);
        // One prompt for the whole batch, every path intact.
        EXPECT_EQ(readFile(m.log), "do shell script \"rm -rf -- '" + box.path("locked/it'\\\\''s \\\"quoted\\\"") + "' '" + b +
                                       "'\" with administrator privileges\n--\n");
    }
}

TEST(Deletion, NeverTouchesTheRootHomeOrSystemFolders) {
    Machine m;
    Sandbox& box = m.box;
    box.file("sys/usr/lib/libc.so", 10);
    box.file("sys/Library/Preferences/p", 10);
    box.file("home/Documents/d", 10);
    box.symlink(m.sys, "link-to-sys");
    box.dir("sys/x");
    const std::vector<std::string> paths = {m.sys + "/usr", m.sys + "/usr/", m.sys + "//Library", m.sys + "/x/../usr",
                                            box.path("link-to-sys/usr"), m.home, m.home + "/", m.sys};
    RecordingContext context;
    Value r = deleteItems(paths, false, true, context);
    EXPECT_EQ(strings(at(r, "failed")), paths);
    EXPECT_EQ(at(r, "freed"), Value(0));
    EXPECT_NE(at(r, "error").asString()->find("never deleted"), std::string::npos);
    for (const char* kept : {"sys/usr/lib/libc.so", "sys/Library/Preferences/p", "home/Documents/d"})
        EXPECT_TRUE(exists(box.path(kept))) << kept;
    EXPECT_FALSE(exists(m.log));
}

TEST(Deletion, ContentFallbackStopsAtACancel) {
    Sandbox box;
    for (int i = 0; i < 10; ++i) box.file("folder/f" + std::to_string(i), 1);
    int polls = 0;
    deleteContents(box.path("folder"), [&] { return ++polls > 4; });
    std::size_t left = 0;
    for (auto it = std::filesystem::directory_iterator(box.path("folder")); it != std::filesystem::directory_iterator(); ++it) ++left;
    EXPECT_EQ(left, 6u);
}

TEST(EmptyTrash, DeletesEveryEntryOfTheHomeTrash) {
    Machine m;
    m.box.file("home/.Trash/.hidden", 5);
    m.box.file("home/.Trash/folder/x", 7);
    m.box.file("elsewhere/.Trash/other", 9);  // another volume's Trash is not touched
    const std::int64_t space = duBytes({m.home + "/.Trash/.hidden", m.home + "/.Trash/folder"});
    RecordingContext context;
    Value r = emptyTrash(context);
    EXPECT_EQ(at(r, "freed"), Value(space));
    EXPECT_TRUE(std::filesystem::is_empty(m.home + "/.Trash"));
    EXPECT_TRUE(exists(m.box.path("elsewhere/.Trash/other")));

    ScopedEnv linux{{"VELARIN_PROFILE", "linux"}, {"XDG_DATA_HOME", m.box.path("data")}};
    m.box.file("data/Trash/files/old.txt", 4);
    m.box.file("data/Trash/info/old.txt.trashinfo", 60);
    const std::int64_t oldSpace = onDisk(m.box.path("data/Trash/files/old.txt"));
    RecordingContext again;
    r = emptyTrash(again);
    EXPECT_EQ(at(r, "freed"), Value(oldSpace));
    EXPECT_TRUE(std::filesystem::is_empty(m.box.path("data/Trash/info")));

    std::filesystem::remove_all(m.box.path("data"));
    RecordingContext none;
    EXPECT_EQ(at(emptyTrash(none), "freed"), Value(0));
    ASSERT_EQ(none.events.size(), 1u);
    EXPECT_EQ(none.events[0].count, 0);
}

}  // namespace
