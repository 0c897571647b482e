#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/core/runners.h"
#include "host/delete/deleter.h"
#include "host/platform/privileged_shell.h"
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

    RecordingContext context;
    Value r = deleteItems({big, box.path("work/folder"), box.path("missing"), odd, big, dangling}, false, false, context);
    EXPECT_EQ(at(r, "freed"), Value(10'000'000 + 30 + 7));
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
        RecordingContext context;
        Value r = deleteItems({file}, true, false, context);
        EXPECT_EQ(at(r, "freed"), Value(4000)) << profile;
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

    // Permanently, no retry: four folders fail, three messages; their other contents are removed.
    std::int64_t outcome = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = deleteItems({box.path("work/stuck0"), box.path("work/stuck1"), box.path("work/stuck2"),
                               box.path("work/stuck3"), box.path("work/free.txt")}, false, false, context);
        std::string error = *at(r, "error").asString();
        bool ok = listAt(r, "failed").size() == 4 && std::count(error.begin(), error.end(), '\n') == 2 &&
                  error.find("Permission denied") != std::string::npos && at(r, "freed") == Value(3);
        return std::int64_t{ok ? 1 : 0};
    });
    EXPECT_EQ(outcome, 1);

    // By way of the Trash: the folder reaches the Trash but cannot be purged from it.
    outcome = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = deleteItems({box.path("work/stuck0")}, true, false, context);
        bool ok = strings(at(r, "inTrash")) == std::vector<std::string>{box.path("work/stuck0")} &&
                  at(r, "inTrashBytes") == Value(10) && listAt(r, "failed").empty() && at(r, "error") == Value("");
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
        EXPECT_EQ(freed, refuse ? 0 : 120) << refuse;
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
    RecordingContext context;
    Value r = emptyTrash(context);
    EXPECT_EQ(at(r, "freed"), Value(12));
    EXPECT_TRUE(std::filesystem::is_empty(m.home + "/.Trash"));
    EXPECT_TRUE(exists(m.box.path("elsewhere/.Trash/other")));

    ScopedEnv linux{{"VELARIN_PROFILE", "linux"}, {"XDG_DATA_HOME", m.box.path("data")}};
    m.box.file("data/Trash/files/old.txt", 4);
    m.box.file("data/Trash/info/old.txt.trashinfo", 60);
    RecordingContext again;
    r = emptyTrash(again);
    EXPECT_EQ(at(r, "freed"), Value(4));
    EXPECT_TRUE(std::filesystem::is_empty(m.box.path("data/Trash/info")));

    std::filesystem::remove_all(m.box.path("data"));
    RecordingContext none;
    EXPECT_EQ(at(emptyTrash(none), "freed"), Value(0));
    ASSERT_EQ(none.events.size(), 1u);
    EXPECT_EQ(none.events[0].count, 0);
}

}  // namespace

namespace {

using velarin::CopyGroup;
using velarin::ScannedFile;

// A file as a duplicate scan reports it.
ScannedFile scannedNow(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {path, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec), velarin::identityOf(st)};
}

void setModified(const std::string& path, timespec when) {
    timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Writes the file again with other bytes of the same size and puts its modification time back, as
// `touch -r` would. Only the change time tells: it is waited for to move on (a coarse clock may not
// have ticked since the scan).
void rewriteAndRestoreTime(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other(static_cast<std::size_t>(before.st_size), 'X');
    ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    ::close(fd);
    for (;;) {
        setModified(path, before.st_mtim);
        struct stat now {};
        ASSERT_EQ(::lstat(path.c_str(), &now), 0);
        if (velarin::identityOf(now).changedNs != velarin::identityOf(before).changedNs) break;
        ::usleep(1000);
    }
}

}  // namespace

// A copy of a duplicate group goes only when it is the file scanned, unchanged to the nanosecond, and
// another copy is still in place as scanned. Each case scans a pair, changes something, then deletes "a".
TEST(DuplicateDeletion, RefusesACopyThatIsNotAsScannedOrTheLastOne) {
    struct Case {
        const char* name;
        std::function<void(const std::string& a, const std::string& b, CopyGroup& scanned)> change;
        std::string asked;    // the path asked for, relative to the pair's folder; "a" when empty
        const char* refusal;  // part of the reason; none when "a" goes
    };
    const Case cases[] = {
        {"unchanged", [](auto&, auto&, CopyGroup&) {}, "", nullptr},
        {"rewritten, its time put back", [](const std::string& a, auto&, CopyGroup&) { rewriteAndRestoreTime(a); }, "",
         "status-change time differs"},
        {"touched a nanosecond later",
         [](const std::string& a, auto&, CopyGroup&) { setModified(a, {1'600'000'000, 6}); }, "", "modification time differs"},
        {"replaced under its name by a look-alike",
         [](const std::string& a, auto&, CopyGroup&) {
             const std::string twin = a + ".new";
             std::filesystem::copy_file(a, twin);
             setModified(twin, {1'600'000'000, 5});
             ASSERT_EQ(::rename(twin.c_str(), a.c_str()), 0);
         },
         "", "another file now"},
        {"grown", [](const std::string& a, auto&, CopyGroup&) { std::ofstream(a, std::ios::app) << "more"; }, "",
         "size differs"},
        {"sent without its identity", [](auto&, auto&, CopyGroup& g) { g[0].identity.reset(); }, "", "cannot be checked"},
        {"the other copy rewritten, its time put back",
         [](auto&, const std::string& b, CopyGroup&) { rewriteAndRestoreTime(b); }, "", "last copy"},
        {"the other copy replaced by a second name of this one",
         [](const std::string& a, const std::string& b, CopyGroup& g) {
             ASSERT_EQ(::unlink(b.c_str()), 0);
             ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
             g[0] = scannedNow(a);  // a gained a name, which moves its change time: scanned as it is now
         },
         "", "last copy"},
        {"the other copy sent without its identity", [](auto&, auto&, CopyGroup& g) { g[1].identity.reset(); }, "",
         "last copy"},
        // Another spelling of the path is still that copy, and checked as one.
        {"asked with a doubled slash, then touched",
         [](const std::string& a, auto&, CopyGroup&) { setModified(a, {1'600'000'000, 6}); }, "/a", "modification time differs"},
        {"asked with a trailing slash, then touched",
         [](const std::string& a, auto&, CopyGroup&) { setModified(a, {1'600'000'000, 6}); }, "a/", "modification time differs"},
        // What is not a scanned copy is not deleted among duplicates: the folder holds both copies.
        {"the folder holding the copies", [](auto&, auto&, CopyGroup&) {}, "..", "not one of the copies"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const std::string a = box.file("pair/a", 5000);
        const std::string b = box.file("pair/b", 5000);
        for (const std::string& p : {a, b}) setModified(p, {1'600'000'000, 5});
        CopyGroup group = {scannedNow(a), scannedNow(b)};
        c.change(a, b, group);
        const std::string asked = c.asked.empty() ? a : c.asked == ".." ? box.path("pair") : box.path("pair/") + c.asked;
        RecordingContext context;
        Value r = deleteItems({asked}, false, false, context, {group});
        if (c.refusal == nullptr) {
            EXPECT_FALSE(exists(a)) << c.name;
            EXPECT_TRUE(listAt(r, "failed").empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(exists(a)) << c.name;
        EXPECT_EQ(strings(at(r, "failed")), std::vector<std::string>{asked}) << c.name;
        EXPECT_NE(at(r, "error").asString()->find(c.refusal), std::string::npos) << c.name << ": " << *at(r, "error").asString();
        EXPECT_EQ(at(r, "freed"), Value(0)) << c.name;
    }
}

// Deleting all copies but one, in any order, leaves that one; asking for every copy leaves exactly one.
TEST(DuplicateDeletion, TheLastCopyOfAGroupAlwaysStays) {
    struct Case {
        std::vector<int> asked;  // copies by index, in the order asked
        int left;                // how many copies remain
    };
    const Case cases[] = {{{0, 1, 2, 3}, 1}, {{3, 2, 1, 0}, 1}, {{4, 0, 1, 2, 3}, 1}, {{0, 1}, 3}, {{0, 0, 1}, 3}};
    for (const Case& c : cases) {
        Sandbox box;
        std::vector<std::string> copies;
        for (int i = 0; i < 5; ++i) copies.push_back(box.file("d/copy" + std::to_string(i), 700));
        CopyGroup group;
        for (const std::string& p : copies) group.push_back(scannedNow(p));
        std::vector<std::string> asked;
        for (int i : c.asked) asked.push_back(copies[static_cast<std::size_t>(i)]);
        RecordingContext context;
        deleteItems(asked, false, false, context, {group});
        int left = 0;
        for (const std::string& p : copies) left += exists(p) ? 1 : 0;
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.asked);
    }
}
