#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/core/runners.h"
#include "host/delete/deleter.h"
#include "host/delete/privileged_removal.h"
#include "host/delete/tree.h"
#include "host/platform/privileged_shell.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"
#include "wire/json.h"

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

// The strings of a list; none for anything else (a key the answer lacks).
std::vector<std::string> strings(const Value& list) {
    std::vector<std::string> out;
    if (list.asList() == nullptr) return out;
    for (const Value& v : *list.asList()) out.push_back(v.asString() ? *v.asString() : "<not a string>");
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
    Value r = velarin::protocol::encode(deleteItems({big, box.path("work/folder"), box.path("missing"), odd, big, dangling}, false, false, context));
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
    EXPECT_EQ(velarin::protocol::encode(deleteItems({}, false, true, empty)),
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
        Value r = velarin::protocol::encode(deleteItems({file}, true, false, context));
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
        Value r = velarin::protocol::encode(deleteItems({box.path("work/stuck0"), box.path("work/stuck1"), box.path("work/stuck2"),
                               box.path("work/stuck3"), box.path("work/free.txt")}, false, false, context));
        std::string error = *at(r, "error").asString();
        bool ok = listAt(r, "failed").size() == 4 && std::count(error.begin(), error.end(), '\n') == 2 &&
                  error.find("Permission denied") != std::string::npos && at(r, "freed") == Value(freeSpace);
        return std::int64_t{ok ? 1 : 0};
    });
    EXPECT_EQ(outcome, 1);

    // By way of the Trash: the folder reaches the Trash but cannot be purged from it.
    outcome = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = velarin::protocol::encode(deleteItems({box.path("work/stuck0")}, true, false, context));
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
            Value r = velarin::protocol::encode(deleteItems({box.path("locked/it's \"quoted\""), b}, false, true, context));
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
        // One prompt for the whole batch: this program in its privileged mode, handed no path on its
        // command line.
        const std::string log = readFile(m.log);
        EXPECT_TRUE(log.starts_with("do shell script \"printf '%s\\\\n' 'velarin-removal 1' ")) << log;
        EXPECT_TRUE(log.ends_with("' 'privileged-remove'\" with administrator privileges\n--\n")) << log;
        EXPECT_EQ(log.find("--\n"), log.size() - 3) << log;
        EXPECT_EQ(log.find("quoted"), std::string::npos) << log;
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
    Value r = velarin::protocol::encode(deleteItems(paths, false, true, context));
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

// A machine whose password prompts are the fake pkexec and the fake script runner, both taking root rights
// back for a test that dropped only its effective user, and both running $FAKE_*_BEFORE while "the
// prompt is up".
struct AdminMachine {
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string log = box.path("prompts.log");
    std::string out = box.dir("out");  // where the unprivileged child leaves its answer
    ScopedEnv env;
    explicit AdminMachine(const std::string& profile)
        : env{{"HOME", home}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", profile}, {"TMPDIR", box.dir("tmp")},
              {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"FAKE_LOG", log}, {"FAKE_OSASCRIPT_LOG", log},
              {"FAKE_PKEXEC_ELEVATE", "1"}, {"FAKE_OSASCRIPT_ELEVATE", "1"}} {
        box.dir("sys/usr/bin");
        std::filesystem::copy_file(FAKE_OSASCRIPT, box.path("sys/usr/bin/osascript"));
        std::filesystem::copy_file(std::string(FAKES_DIR) + "/pkexec", box.path("sys/usr/bin/pkexec"));
        for (const char* fake : {"osascript", "pkexec"}) ::chmod(box.path(std::string("sys/usr/bin/") + fake).c_str(), 0755);
        ::close(::open(log.c_str(), O_WRONLY | O_CREAT, 0666));
        ::chmod(log.c_str(), 0666);
        ::chmod(out.c_str(), 0777);
    }
    // Runs the deletion as the unprivileged user (real user still root, as a prompt needs) and answers
    // what it answered.
    Value deleteAsUser(const std::vector<std::string>& paths, bool allowAdmin, const std::function<bool()>& trip = {}) {
        const std::string answer = out + "/answer.json";
        velarin::testing::runWithEffectiveUserDropped([&] {
            TripContext context(trip);
            velarin::testing::write(answer, wire::toJson(velarin::protocol::encode(deleteItems(paths, false, allowAdmin, context))));
            return std::int64_t{0};
        });
        return wire::parseJson(readFile(answer));
    }
    // A context that cancels once `trip` answers true: it looks at the disk, so the moment is the same on
    // every run.
    struct TripContext : RecordingContext {
        explicit TripContext(std::function<bool()> t) : trip(std::move(t)) {}
        std::function<bool()> trip;
        bool isCancelled() const override { return trip && trip(); }
    };
};

std::int64_t freeable(const std::string& path) {
    const std::filesystem::path p(path);
    const int folder = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    const std::int64_t bytes = measure(folder, p.filename()).freeable;
    ::close(folder);
    return bytes;
}

std::size_t entries(const std::string& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

TEST(PrivilegedRetry, RemovesOnlyTheItemThatWasChecked) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // While the password prompt is up, the user's own folders are swapped around ($W the work folder,
    // $B the sandbox). Only the item that resisted the user's rights may go; nothing else.
    struct Case {
        const char* what;
        const char* swap;                // a shell command, run as the user while the prompt is up
        bool removed;                    // the checked item is gone
        std::vector<std::string> stay;   // must still be there afterwards
        const char* message;             // part of "error"
    };
    const Case cases[] = {
        {"no swap", "", true, {"$B/other/stuck/precious"}, ""},
        {"a parent folder swapped for a link", "mv $W/a $W/a-old && ln -s $B/other $W/a", false,
         {"$B/other/stuck/precious", "$W/a-old/stuck/f"}, "symbolic link"},
        {"the item swapped for a link", "mv $W/a/stuck $W/a/stuck-old && ln -s $B/other/stuck $W/a/stuck", false,
         {"$B/other/stuck/precious", "$W/a/stuck-old/f", "$W/a/stuck"}, "was replaced"},
        {"the item swapped for another folder", "mv $W/a/stuck $W/a/stuck-old && mkdir $W/a/stuck && echo x > $W/a/stuck/new", false,
         {"$W/a/stuck/new", "$W/a/stuck-old/f"}, "was replaced"},
    };
    for (const char* profile : {"linux", "macos"}) {
        for (const Case& c : cases) {
            AdminMachine m(profile);
            const std::string label = std::string(c.what) + " / " + profile;
            const std::string work = m.box.dir("work");
            m.box.file("work/a/stuck/f", 100);           // root's: the user's rights cannot remove it
            m.box.file("other/stuck/precious", 50);      // nobody asked for this one
            ASSERT_EQ(::lchown(work.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::lchown((work + "/a").c_str(), 65534, 65534), 0);
            auto expand = [&](std::string text) {
                for (auto [key, value] : {std::pair{"$W", work}, std::pair{"$B", m.box.root()}})
                    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
                return text;
            };
            ScopedEnv swap{{"FAKE_PKEXEC_BEFORE", expand(c.swap)}, {"FAKE_OSASCRIPT_BEFORE", expand(c.swap)}};
            const std::string asked = work + "/a/stuck";
            Value r = m.deleteAsUser({asked}, true);

            for (const std::string& kept : c.stay) EXPECT_TRUE(exists(expand(kept))) << label << ": " << kept;
            EXPECT_EQ(strings(at(r, "adminRemoved")), c.removed ? std::vector<std::string>{asked} : std::vector<std::string>{}) << label;
            EXPECT_EQ(strings(at(r, "adminRefused")), c.removed ? std::vector<std::string>{} : std::vector<std::string>{asked}) << label;
            EXPECT_EQ(strings(at(r, "failed")), c.removed ? std::vector<std::string>{} : std::vector<std::string>{asked}) << label;
            // Space on disk: the file's blocks (and its folder's) when it went, nothing when it stayed.
            if (c.removed) {
                EXPECT_GE(*at(r, "freed").asInt(), 100) << label;
            } else {
                EXPECT_EQ(at(r, "freed"), Value(0)) << label;
            }
            if (c.removed) {
                EXPECT_FALSE(exists(asked)) << label;
            }
            EXPECT_NE(at(r, "error").asString()->find(c.message), std::string::npos) << label << ": " << *at(r, "error").asString();
        }
    }
}

TEST(PrivilegedRetry, AMalformedRequestRemovesNothing) {
    Sandbox box;
    const std::string file = box.file("f", 3);
    struct stat st {};
    ::lstat(file.c_str(), &st);
    const std::string item = "item " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 0 0 ";
    std::string hexPath;
    for (unsigned char c : file) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hexPath += two;
    }
    const std::string cases[] = {
        "",                                                         // nothing
        "velarin-removal 1\n" + item + hexPath + "\n",              // no end
        "velarin-removal 2\n" + item + hexPath + "\nend\n",         // another version
        "velarin-removal 1\n" + item + hexPath + "z\nend\n",        // not hexadecimal
        "velarin-removal 1\nitem 1 2 3 " + hexPath + "\nend\n",     // a number missing
        "velarin-removal 1\nenv PATH 2f\n" + item + hexPath + "\nend\n",  // a setting it does not take
        "velarin-removal 1\n" + item + hexPath + " x\nend\n",       // a field too many
    };
    for (const std::string& request : cases) {
        // Handed over as the script runner's command hands it: standard input ends after the request.
        velarin::ProcessOutput p = velarin::runProcess("/bin/sh", {"-c", "printf %s \"$0\" | \"$1\" privileged-remove", request, ownExecutable()});
        EXPECT_EQ(p.status, 2) << request;
        EXPECT_TRUE(p.out.empty()) << request;
        EXPECT_TRUE(exists(file)) << request;
    }
}

TEST(DeletionCancel, StopsBetweenItemsAndInsideAFolder) {
    struct Case {
        const char* what;
        std::function<bool(const Sandbox&)> trip;
        std::size_t removedFiles;  // of the folder's 20
        bool firstGone;
        std::vector<std::string> notReached;
    };
    const Case cases[] = {
        {"before the first item", [](const Sandbox&) { return true; }, 0, false, {"first.txt", "folder", "last.txt"}},
        {"between items", [](const Sandbox& b) { return !exists(b.path("first.txt")); }, 0, true, {"folder", "last.txt"}},
        {"inside a folder", [](const Sandbox& b) { return entries(b.path("folder")) <= 15; }, 5, true, {"folder", "last.txt"}},
    };
    for (const Case& c : cases) {
        Machine m;
        Sandbox& box = m.box;
        const std::string first = box.file("first.txt", 7);
        for (int i = 0; i < 20; ++i) box.file("folder/f" + std::to_string(i), 10);
        const std::string last = box.file("last.txt", 9);
        const std::int64_t expected = (c.firstGone ? freeable(first) : 0) +
                                      static_cast<std::int64_t>(c.removedFiles) * freeable(box.path("folder/f0"));
        AdminMachine::TripContext context([&] { return c.trip(box); });
        Value r = velarin::protocol::encode(deleteItems({first, box.path("folder"), last}, false, true, context));
        std::vector<std::string> notReached;
        for (const std::string& p : c.notReached) notReached.push_back(box.path(p));
        EXPECT_EQ(at(r, "cancelled"), Value(true)) << c.what;
        EXPECT_EQ(strings(at(r, "notReached")), notReached) << c.what;
        EXPECT_TRUE(listAt(r, "failed").empty()) << c.what;
        EXPECT_EQ(at(r, "error"), Value("")) << c.what;  // a cancel is no I/O error
        EXPECT_EQ(at(r, "freed"), Value(expected)) << c.what;
        EXPECT_EQ(exists(first), !c.firstGone) << c.what;
        EXPECT_EQ(entries(box.path("folder")), 20 - c.removedFiles) << c.what;
        EXPECT_TRUE(exists(last)) << c.what;
        EXPECT_FALSE(exists(m.log)) << c.what;  // nothing asked for a password
    }
}

TEST(DeletionCancel, NothingPrivilegedRunsAfterACancel) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (const char* profile : {"linux", "macos"}) {
        AdminMachine m(profile);
        const std::string work = m.box.dir("work");
        ::chmod(work.c_str(), 0777);
        m.box.file("work/stuck/f", 100);  // root's: only the retry could remove it
        for (int i = 0; i < 20; ++i) m.box.file("work/folder/f" + std::to_string(i), 10);
        velarin::testing::giveToNobody(work + "/folder");
        const std::string stuck = work + "/stuck", folder = work + "/folder";

        // Cancelled inside the folder after the item that resisted: no prompt, and it stays as failed.
        Value r = m.deleteAsUser({stuck, folder}, true, [&] { return entries(folder) <= 15; });
        EXPECT_EQ(at(r, "cancelled"), Value(true)) << profile;
        EXPECT_EQ(strings(at(r, "failed")), std::vector<std::string>{stuck}) << profile;
        EXPECT_EQ(strings(at(r, "notReached")), std::vector<std::string>{folder}) << profile;
        EXPECT_TRUE(exists(stuck + "/f")) << profile;
        EXPECT_EQ(readFile(m.log), "") << profile;

        // Cancelled while the password prompt is up: the privileged step never starts.
        if (std::string(profile) == "macos") continue;  // the fake script runner is stopped the same way
        const std::string up = m.out + "/prompt-up";
        ScopedEnv prompt{{"FAKE_PKEXEC_BEFORE", "exec >/dev/null 2>&1; touch '" + up + "'; sleep 5"}};
        r = m.deleteAsUser({stuck}, true, [&] { return exists(up); });
        EXPECT_EQ(at(r, "cancelled"), Value(true));
        EXPECT_EQ(strings(at(r, "notReached")), std::vector<std::string>{stuck});
        EXPECT_TRUE(listAt(r, "failed").empty());
        EXPECT_TRUE(listAt(r, "adminRemoved").empty());
        EXPECT_TRUE(exists(stuck + "/f"));
    }
}

TEST(EmptyTrash, DeletesEveryEntryOfTheHomeTrash) {
    Machine m;
    m.box.file("home/.Trash/.hidden", 5);
    m.box.file("home/.Trash/folder/x", 7);
    m.box.file("elsewhere/.Trash/other", 9);  // another volume's Trash is not touched
    const std::int64_t space = duBytes({m.home + "/.Trash/.hidden", m.home + "/.Trash/folder"});
    RecordingContext context;
    Value r = velarin::protocol::encode(emptyTrash(context));
    EXPECT_EQ(at(r, "freed"), Value(space));
    EXPECT_TRUE(std::filesystem::is_empty(m.home + "/.Trash"));
    EXPECT_TRUE(exists(m.box.path("elsewhere/.Trash/other")));

    ScopedEnv linux{{"VELARIN_PROFILE", "linux"}, {"XDG_DATA_HOME", m.box.path("data")}};
    m.box.file("data/Trash/files/old.txt", 4);
    m.box.file("data/Trash/info/old.txt.trashinfo", 60);
    const std::int64_t oldSpace = onDisk(m.box.path("data/Trash/files/old.txt"));
    RecordingContext again;
    r = velarin::protocol::encode(emptyTrash(again));
    EXPECT_EQ(at(r, "freed"), Value(oldSpace));
    EXPECT_TRUE(std::filesystem::is_empty(m.box.path("data/Trash/info")));

    std::filesystem::remove_all(m.box.path("data"));
    RecordingContext none;
    EXPECT_EQ(at(velarin::protocol::encode(emptyTrash(none)), "freed"), Value(0));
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
        Value r = velarin::protocol::encode(deleteItems({asked}, false, false, context, {group}));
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
        velarin::protocol::encode(deleteItems(asked, false, false, context, {group}));
        int left = 0;
        for (const std::string& p : copies) left += exists(p) ? 1 : 0;
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.asked);
    }
}
