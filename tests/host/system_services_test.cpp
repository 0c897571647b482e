/*
 * Runs the host's system services against throwaway file trees and checks what they would report
 * to the UI. The macOS tests build a Machine, whose environment points the code at a sandbox home,
 * a sandbox system root and fake osascript and launchctl programs; the Linux memory test uses the
 * LinuxMachine fixture instead. Most results go through protocol::encode first, so the assertions
 * read wire maps and lists rather than C++ types. Commands the fakes receive end up in one log,
 * which shows what would have been run and in what order. The environment must be set before a
 * service is called, so the fixture is the first thing such a test declares.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>


#include "host/platform/safe_read.h"
#include "host/system/applications.h"
#include "host/system/leftover_names.h"
#include "host/system/property_list.h"
#include "host/system/memory.h"
#include "host/system/startup_items.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/linux_machine.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::plist;
using velarin::testing::readFile;
using velarin::testing::write;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

namespace {

// A sandbox Mac: home folder, system root with the fake script runner and launchctl.
struct Machine {
    // Members are built in the order they are declared, so the box must stay first: home, sys, log
    // and env all take their paths from it. Destruction runs the other way, so env goes while the
    // folders still exist.
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string log = box.path("fakes.log");
    // Both fakes get the same log path, so a test can check the order of commands across the two
    // tools. The macos profile goes with this layout: under it memoryInfo offers purge, where the
    // Linux fixture gets dropCaches.
    ScopedEnv env{{"HOME", home},
                  {"TMPDIR", box.dir("tmp")},
                  {"VELARIN_SYSROOT", sys},
                  {"VELARIN_PROFILE", "macos"},
                  {"FAKE_OSASCRIPT_LOG", log},
                  {"FAKE_LAUNCHCTL_LOG", log}};
    // The body runs after every member is ready. The two folders are made first because copy_file
    // does not create parent folders; it throws when a copy fails, so a test cannot go on without
    // its fakes.
    Machine() {
        box.dir("sys/usr/bin");
        box.dir("sys/bin");
        std::filesystem::copy_file(FAKE_OSASCRIPT, box.path("sys/usr/bin/osascript"));
        std::filesystem::copy_file(FAKE_LAUNCHCTL, box.path("sys/bin/launchctl"));
    }
};

TEST(Leftovers, MatchByIdentifierNameAndWeaklyByLastPart) {
    Machine m;
    // Eight of these twelve entries are expected back. EditorApp and Editor Pro only begin with
    // the name, Editor.Devel carries a further identifier part and unrelated shares nothing, so
    // those four must stay out. The lower-case com.example.editor folder counts, since case is
    // ignored.
    for (const char* rel : {"home/Library/Application Support/com.example.editor/a", "home/Library/Application Support/Editor/a",
                            "home/Library/Preferences/com.example.Editor.plist",
                            "home/Library/Saved Application State/com.example.Editor.savedState/s",
                            "home/Library/Caches/Editor 2/c", "home/Library/Caches/Editor.backup", "home/Library/Caches/EditorApp",
                            "home/Library/LaunchAgents/com.example.Editor.plist",
                            "sys/Library/LaunchAgents/com.example.Editor.plist", "sys/Library/Caches/unrelated",
                            "home/Library/LaunchAgents/com.example.Editor.Devel.plist", "home/Library/Caches/Editor Pro"})
        m.box.file(rel, 10);
    RecordingContext context;
    // Files are planted inside folders, but the result names the entry directly under the searched
    // folder: Editor/a is reported as Editor.
    Value r = velarin::protocol::encode(system::appLeftovers("com.example.Editor", "Editor", context));
    const wire::List& items = listAt(r, "items");
    std::vector<std::string> names = column(items, "name");
    // Only the first two names, both from Application Support, are put in order. The sort goes by
    // byte value, so Editor with its capital E lands before com.example.editor.
    std::sort(names.begin() + 0, names.begin() + 2);  // one folder's listing order is the file system's
    // Entries under the home folder are shortened to ~, while the one from the system root keeps
    // its full path. Every place is searched for both forms, so the same launch agent name appears
    // once for the user and once for the system.
    EXPECT_EQ(names, (std::vector<std::string>{"~/Library/Application Support/Editor",
                                               "~/Library/Application Support/com.example.editor",
                                               "~/Library/Caches/Editor 2", "~/Library/Caches/Editor.backup",
                                               "~/Library/Preferences/com.example.Editor.plist",
                                               "~/Library/Saved Application State/com.example.Editor.savedState",
                                               "~/Library/LaunchAgents/com.example.Editor.plist",
                                               m.sys + "/Library/LaunchAgents/com.example.Editor.plist"}))
        << "items in folder order, names as the user sees them";
    // Every match so far rests on the full identifier or the full name, so none may be weak. The
    // size is compared with what fileBlocks reports for the whole entry, not with the 10 bytes
    // written into each file.
    for (const Value& item : items) {
        EXPECT_EQ(at(item, "weak"), Value(false));
        EXPECT_EQ(at(item, "size"), Value(velarin::testing::fileBlocks(*at(item, "path").asString())));
    }

    // Both folders are named after the last part of com.example.editorpro, and neither fits the
    // full identifier or the name Pad. Only the one in Application Support comes back, and only as
    // a weak match; the one in Caches is left out.
    m.box.file("sys/Library/Application Support/EditorPro/x", 5);
    m.box.file("home/Library/Caches/EditorPro/x", 5);
    Value weak = velarin::protocol::encode(system::appLeftovers("com.example.editorpro", "Pad", context));
    // This has to be an ASSERT, because the next lines index element 0 and an empty list would be
    // read out of bounds.
    ASSERT_EQ(listAt(weak, "items").size(), 1u);
    EXPECT_EQ(at(listAt(weak, "items")[0], "path"), Value(m.sys + "/Library/Application Support/EditorPro"));
    EXPECT_EQ(at(listAt(weak, "items")[0], "weak"), Value(true));

    // Counts are of characters a reader sees: "Café" is four, though five bytes; "Ñu" is too short.
    m.box.file("home/Library/Caches/café.data", 3);
    m.box.file("home/Library/Caches/ñu.data", 3);
    // The query is in capitals and the entry in small letters, so case has to be folded beyond
    // ASCII for É to meet é. The extension is not part of the name that is compared. An empty
    // identifier matches nothing, which leaves the name to do the work.
    EXPECT_EQ(column(listAt(velarin::protocol::encode(system::appLeftovers("", "CAFÉ", context)), "items"), "name"),
              (std::vector<std::string>{"~/Library/Caches/café.data"}));
    // A single part such as nodots is no identifier, and Ñu is two characters although it takes
    // three bytes, so neither half of the search may find ñu.data.
    EXPECT_TRUE(listAt(velarin::protocol::encode(system::appLeftovers("nodots", "Ñu", context)), "items").empty());
}

// An identifier stands for one program only as a whole identifier in the entry's name: a longer
// identifier, a numbered sibling or a prefixed name belongs to someone else. Identifiers of fewer than two parts
// ("com", "e", ".") would match unrelated folders and match nothing by identifier.
TEST(Leftovers, TheIdentifierMatchesOnlyAsAWholeWord) {
    Machine m;
    // Four of these belong to com.example.app. The others are near misses, plus entries called e,
    // com and ... that a careless search for a one-part identifier would pick up.
    for (const char* entry : {"com.example.app", "com.example.App.plist", "ABCDE12345.com.example.app",
                              "com.example.app.savedState", "com.example.app_helper", "com.example.application",
                              "com.example.app2", "xcom.example.app", "com.example.apps.plist", "e", "com",
                              "com.other.tool", "...", "receipts"})
        m.box.file(std::string("home/Library/Caches/") + entry, 1);
    // Listed in byte order, because the names found are sorted before they are compared: capitals
    // come before small letters, so ABCDE12345 leads and App.plist precedes app.
    const std::vector<std::string> ours = {"~/Library/Caches/ABCDE12345.com.example.app",
                                           "~/Library/Caches/com.example.App.plist",
                                           "~/Library/Caches/com.example.app",
                                           "~/Library/Caches/com.example.app.savedState"};
    struct Case {
        std::string id;
        std::vector<std::string> matched;
    };
    // The identifier com. still has only one part with anything in it, so it counts as too short.
    // By contrast other.tool has two and finds com.other.tool, because whole parts may stand in
    // front of an identifier just as ABCDE12345 does.
    const std::vector<Case> cases = {
        {"com.example.app", ours},
        {"COM.Example.APP", ours},
        {"e", {}},
        {"com", {}},
        {".", {}},
        {"..", {}},
        {"com.", {}},
        {"other.tool", {"~/Library/Caches/com.other.tool"}},
    };
    RecordingContext context;
    for (const Case& c : cases) {
        // The application name is left empty so that a hit can only come from the identifier.
        std::vector<std::string> names = column(listAt(velarin::protocol::encode(system::appLeftovers(c.id, "", context)), "items"), "name");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.matched) << c.id;
    }
}

// What may follow an identifier or a name and leave the entry the application's: file kinds, serials
// and copy numbers; another identifier part, the part carried on, or further words make it another's.
TEST(Leftovers, AWholeIdentifierOrNameAndNothingLonger) {
    struct Case {
        std::string entry;
        bool byId;    // named by the identifier org.example.app
        bool byName;  // named by the name code
    };
    // A dot in front separates, so team12.org.example.app counts, while the hyphen in
    // my-org.example.app joins the text to the first part and makes it another identifier. A copy
    // number needs digits: code (3) passes and code () does not. Several endings may follow one
    // another, as in code.log.1. All entries are in small letters, so this table says nothing
    // about case; the searches above cover that.
    const std::vector<Case> cases = {
        {"org.example.app", true, false},
        {"org.example.app.plist", true, false},
        {"org.example.app.savedstate", true, false},
        {"org.example.app.desktop", true, false},
        {"org.example.app.db-wal", true, false},
        {"org.example.app.1f3a-77c0.plist", true, false},  // a per-host preference
        {"org.example.app 2", true, false},
        {"team12.org.example.app", true, false},
        {"group.org.example.app", true, false},
        {"org.example.app.devel", false, false},
        {"org.example.app.helper.plist", false, false},
        {"org.example.app.plist.devel", false, false},
        {"org.example.app.", false, false},
        {"org.example.app..plist", false, false},
        {"org.example.app_helper", false, false},
        {"org.example.app-beta", false, false},
        {"org.example.apps", false, false},
        {"org.example.app2", false, false},
        {"org.example.app helper", false, false},
        {"my-org.example.app", false, false},
        {"code", false, true},
        {"code.conf", false, true},
        {"code.log.1", false, true},
        {"code 2", false, true},
        {"code (3)", false, true},
        {"code - oss", false, false},
        {"code oss", false, false},
        {"code.devel", false, false},
        {"code-insiders", false, false},
        {"code ()", false, false},
        {"vscode", false, false},
    };
    // Each entry goes through both predicates, and no row expects both to hold. That catches an
    // identifier being taken for a name as well as the reverse.
    for (const Case& c : cases) {
        EXPECT_EQ(system::namesIdentifier(c.entry, "org.example.app"), c.byId) << c.entry;
        EXPECT_EQ(system::namesApplication(c.entry, "code"), c.byName) << c.entry;
    }
}

// A folder another installed application also claims is shared: listed, but only as a weak match.
TEST(Leftovers, WhatAnotherInstalledApplicationClaimsIsOnlyWeak) {
    Machine m;
    // No CFBundleName is given here, so Calendar's claim on a folder has to come from the bundle's
    // own file name or its identifier.
    write(m.sys + "/Applications/Calendar.app/Contents/Info.plist",
          plist("<key>CFBundleIdentifier</key><string>com.example.calendar</string>"));
    // The bundle is called Mail Pro on disk but Mail in its property list, so the claim on
    // Caches/Mail depends on the list being read.
    write(m.sys + "/Applications/Mail Pro.app/Contents/Info.plist",
          plist("<key>CFBundleIdentifier</key><string>com.example.mail</string><key>CFBundleName</key><string>Mail</string>"));
    // Each path becomes a folder holding a file x, even those that end in .plist. Matching looks
    // at the entry's name, not at its kind.
    for (const char* rel : {"Application Support/Calendar", "Application Support/com.example.mail", "Caches/Mail",
                            "Caches/com.example.mail.plist", "Preferences/com.example.mail.plist"})
        m.box.file(std::string("home/Library/") + rel + "/x", 1);
    // An application's own claim must not count against it. com.example.mail is installed and asks
    // about itself, so its four entries stay strong. org.other.mailer is a different identifier,
    // so the installed program's claim on Mail turns the shared folder weak, and the entries named
    // by com.example.mail are not listed for it at all.
    RecordingContext context;
    // A question mark is added to the name of a weak match, so a single comparison checks both
    // which entries were found and how strongly. Sorting removes any dependence on folder order.
    auto found = [&](const std::string& id, const std::string& name) {
        std::vector<std::string> out;
        const Value r = velarin::protocol::encode(system::appLeftovers(id, name, context));
        for (const Value& item : listAt(r, "items"))
            out.push_back(*at(item, "name").asString() + (at(item, "weak") == Value(true) ? "?" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    // The mail program's own: nobody else claims them.
    EXPECT_EQ(found("com.example.mail", "Mail"),
              (std::vector<std::string>{"~/Library/Application Support/com.example.mail", "~/Library/Caches/Mail",
                                        "~/Library/Caches/com.example.mail.plist", "~/Library/Preferences/com.example.mail.plist"}));
    // A second mail client named Mail too: what the installed one claims is shared.
    EXPECT_EQ(found("org.other.mailer", "Mail"), (std::vector<std::string>{"~/Library/Caches/Mail?"}));
    // The calendar store the installed Calendar uses, though the name asked about is Calendar as well.
    EXPECT_EQ(found("org.other.cal", "Calendar"), (std::vector<std::string>{"~/Library/Application Support/Calendar?"}));
}

// Files a user can write are read only when they are small regular files; anything else in their place
// (a FIFO, a device, a link, a folder) is refused at once, before a byte is read.
TEST(SafeRead, ReadsOnlySmallRegularFiles) {
    Sandbox box;
    write(box.path("small"), "hello");
    box.file("empty", 0);
    // These two sizes sit on either side of the 64-byte cap passed below.
    box.file("at-cap", 64);
    box.file("over-cap", 65);
    // The size is 2 to the power 34 bytes, or 16 GiB, made sparse so that it takes next to no disk
    // space. The int64_t matters, because shifting a plain int that far would be undefined.
    box.file("huge-sparse", std::int64_t{1} << 34, true);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. An implementation that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0644), 0);
    // The link is refused although its target, read directly, is accepted. What counts is the
    // entry at the path itself, so a link cannot redirect the read.
    box.symlink(box.path("small"), "link-to-file");
    box.symlink("/dev/zero", "link-to-zero");
    box.dir("folder");
    struct Case {
        std::string path;
        // nullopt stands for a refusal. It has to differ from an empty string, which is the proper
        // result for the empty file.
        std::optional<std::string> bytes;
    };
    // The cap is inclusive: 64 bytes come back whole, while 65 are refused outright instead of
    // being cut down to 64. The letter v is what box.file fills its files with. A path that does
    // not exist gives the same nullopt as a refusal, so callers cannot tell the two apart.
    const std::vector<Case> cases = {
        {box.path("small"), "hello"},        {box.path("empty"), ""},
        {box.path("at-cap"), std::string(64, 'v')},
        {box.path("over-cap"), std::nullopt}, {box.path("huge-sparse"), std::nullopt},
        {box.path("fifo"), std::nullopt},     {box.path("link-to-file"), std::nullopt},
        {box.path("link-to-zero"), std::nullopt}, {"/dev/zero", std::nullopt},
        {box.path("folder"), std::nullopt},   {box.path("missing"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::readSmallFile(c.path, 64), c.bytes) << c.path;
}

TEST(PropertyLists, ReadXmlAndBinaryAlike) {
    const std::string xml = plist("<key>Label</key><string>com.x</string><key>RunAtLoad</key><true/>"
                                  "<key>ProgramArguments</key><array><string>/bin/x</string><string>-v</string></array>");
    system::PropertyList a = system::PropertyList::fromBytes(xml);
    // The lookups below mean something only if the bytes were parsed, so the test stops here
    // otherwise.
    ASSERT_TRUE(a.read());
    EXPECT_EQ(a.string("Label"), "com.x");
    EXPECT_EQ(a.boolean("RunAtLoad"), true);
    EXPECT_EQ(a.strings("ProgramArguments"), (std::vector<std::string>{"/bin/x", "-v"}));
    EXPECT_EQ(a.string("RunAtLoad"), std::nullopt);  // wrong type
    // Bad input does not make fromBytes throw; it yields a list whose read() is false, which
    // callers have to check.
    EXPECT_FALSE(system::PropertyList::fromBytes("not a plist").read());
    EXPECT_FALSE(system::PropertyList::fromBytes(plist("").substr(0, 20) + "<array/></plist>").read());
}

TEST(StartupItems, ListsLaunchdItemsThenLoginItems) {
    Machine m;
    // The home folder's agents come first in the result, then the system's agents, then its
    // daemons, and login items last. The indexes used below depend on that order.
    write(m.home + "/Library/LaunchAgents/com.user.loaded.plist",
          plist("<key>Label</key><string>com.user.loaded</string><key>Program</key><string>/u/a</string>"));
    write(m.home + "/Library/LaunchAgents/com.user.idle.plist",
          plist("<key>Label</key><string>com.user.idle</string>"));
    // Without a Label the item takes its name from the file, less the extension, and without a
    // Program its path is the first of the ProgramArguments.
    write(m.sys + "/Library/LaunchAgents/nolabel.plist",
          plist("<key>ProgramArguments</key><array><string>/g/b</string></array><key>RunAtLoad</key><true/>"));
    write(m.sys + "/Library/LaunchDaemons/com.sys.off.plist",
          plist("<key>Label</key><string>com.sys.off</string><key>Disabled</key><true/>"));
    // This is what the fake launchctl prints for the user's domain. Its one service is
    // com.user.loaded.extra, so com.user.loaded counts as loaded by prefix and com.user.idle does
    // not.
    write(m.box.path("user.txt"), "gui/0 = {\n\tservices = {\n\t\t0 - com.user.loaded.extra\n\t}\n}\n");
    // Login items come one to a line, with a tab between name and path. The comma in Notes, Drafts
    // would break any parsing that split on commas.
    ScopedEnv env{{"FAKE_LAUNCHCTL_USER", m.box.path("user.txt")},
                  {"FAKE_OSASCRIPT_OUTPUT", "Notes, Drafts\t/Applications/Notes, Drafts.app\nSync\t/Applications/Sync.app\n"}};
    Value r = velarin::protocol::encode(system::listStartupItems());
    const wire::List& items = listAt(r, "items");
    // Four launchd items and two login items. Everything after this indexes the list, so a wrong
    // count must end the test.
    ASSERT_EQ(items.size(), 6u);
    // The two user agents arrive in whatever order the folder is listed, so the names are sorted
    // in a copy and the loop below works out per item what to expect.
    std::vector<std::string> agents = {*at(items[0], "name").asString(), *at(items[1], "name").asString()};
    std::sort(agents.begin(), agents.end());
    EXPECT_EQ(agents, (std::vector<std::string>{"com.user.idle", "com.user.loaded"}));
    for (int i = 0; i < 2; ++i) {
        bool loaded = at(items[i], "name") == Value("com.user.loaded");  // a prefix of a loaded label counts
        EXPECT_EQ(at(items[i], "enabled"), Value(loaded));
        EXPECT_EQ(at(items[i], "editable"), Value(true));
        EXPECT_EQ(at(items[i], "kind"), Value("userAgent"));
    }
    EXPECT_EQ(at(items[2], "name"), Value("nolabel"));
    EXPECT_EQ(at(items[2], "path"), Value("/g/b"));
    EXPECT_EQ(at(items[2], "enabled"), Value(true));  // system-wide: enabled unless disabled
    EXPECT_EQ(at(items[2], "runAtLoad"), Value(true));
    // com.sys.off has Disabled set in its property list, and for system-wide items that alone
    // switches enabled to false.
    EXPECT_EQ(at(items[3], "enabled"), Value(false));
    EXPECT_EQ(at(items[3], "kind"), Value("daemon"));
    EXPECT_EQ(at(items[4], "name"), Value("Notes, Drafts"));  // names and paths with ", " stay paired
    EXPECT_EQ(at(items[4], "path"), Value("/Applications/Notes, Drafts.app"));
    // A login item has no file of its own to identify it, so its id is its name. That is also what
    // removeStartupItem takes for this kind.
    EXPECT_EQ(at(items[5], "id"), Value("Sync"));
}

TEST(StartupItems, ChangeAndRemoveThroughTheRightChannels) {
    Machine m;
    const std::string agent = m.home + "/Library/LaunchAgents/com.user.a.plist";
    write(agent, plist("<key>Label</key><string>com.user.a</string>"));
    // The apostrophe in the file name is deliberate: the path ends up in a shell command, where an
    // unquoted one would break it.
    const std::string daemon = m.sys + "/Library/LaunchDaemons/it's.plist";
    write(daemon, plist("<key>Label</key><string>d</string>"));
    const std::string uid = std::to_string(::getuid());

    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("Sync", "loginItem", false)),
              Value(wire::Map{{"ok", false}, {"error", "Login items can only be removed"}}));

    // The user's own agent needs no administrator. launchctl's output is handed back as it came,
    // and Disabled is also written to the file, so the change outlasts the session.
    Value r = velarin::protocol::encode(system::setStartupItem(agent, "userAgent", false));
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_EQ(at(r, "output"), Value("launchctl bootout: done\n"));
    EXPECT_EQ(system::PropertyList::readFile(agent).boolean("Disabled"), true);

    r = velarin::protocol::encode(system::setStartupItem(daemon, "daemon", true));
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_EQ(system::PropertyList::readFile(daemon).boolean("Disabled"), false);  // copied over by the admin script
    // The log is read once, after both changes. Because it starts with bootout, it also shows that
    // the refused login item change before it sent nothing to either fake.
    const std::string log = readFile(m.log);
    EXPECT_TRUE(log.starts_with("bootout gui/" + uid + " " + agent + "\n")) << log;
    // In the log the apostrophe reads '\\''. The shell form '\'' closes the quote, adds an escaped
    // apostrophe and opens the quote again, and its backslash is doubled because the command sits
    // inside an AppleScript string. The C++ literal then doubles each backslash once more. The &&
    // in front means the owner changes only after the step before it succeeded.
    EXPECT_NE(log.find("' && /usr/sbin/chown root:wheel -- '" + m.sys + "/Library/LaunchDaemons/it'\\\\''s.plist'"), std::string::npos) << log;
    EXPECT_NE(log.find("/bin/launchctl bootstrap system '" + m.sys + "/Library/LaunchDaemons/it'\\\\''s.plist'"), std::string::npos) << log;

    RecordingContext context;
    r = velarin::protocol::encode(system::removeStartupItem(agent, "userAgent", context));
    EXPECT_EQ(r, Value(wire::Map{{"ok", true}, {"error", ""}}));
    EXPECT_FALSE(std::filesystem::exists(agent));
    EXPECT_FALSE(context.events.empty());

    // Here the name goes into an AppleScript string, so its double quotes must be escaped with
    // backslashes; otherwise the string would end early.
    r = velarin::protocol::encode(system::removeStartupItem("My \"Sync\"", "loginItem", context));
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_NE(readFile(m.log).find("tell application \"System Events\" to delete login item \"My \\\"Sync\\\"\""), std::string::npos);

    // Set only now, because the steps above need osascript to succeed. The tool's own message has
    // to reach the caller unchanged, with ok false.
    ScopedEnv refuse{{"FAKE_OSASCRIPT_REFUSE", "1"}};
    r = velarin::protocol::encode(system::setStartupItem(daemon, "daemon", false));
    EXPECT_EQ(r, Value(wire::Map{{"ok", false}, {"error", "0:143: execution error: User canceled. (-128)"}}));
}

// Releasing memory harms nobody. On Linux the kernel hands cache back on demand, so nothing system-wide
// runs unless the user asked to drop the caches, knowing the cost; then only the page cache is dropped,
// with administrator rights, within a time limit and until cancelled. macOS keeps its purge tool.
TEST(MemoryRelease, CachesAreDroppedOnlyWithConsentAndNeverHang) {
    velarin::testing::LinuxMachine m;
    // A plain empty file takes the place of the kernel's knob, so whatever is written to it can be
    // read back afterwards.
    const std::string knob = m.box.file("sys/proc/sys/vm/drop_caches", 0);
    EXPECT_EQ(at(velarin::protocol::encode(system::memoryInfo()), "release"), Value("dropCaches"));
    struct Case {
        std::string name;
        bool consent;
        bool asUser;  // through the password prompt, as a user who is not root
        bool refuse;  // who dismisses the prompt
        // With -1 the context never reports a cancel; with 0 it does so from the first poll,
        // before anything can be written.
        int cancelAfterPolls;
        bool ok;
        std::string error;     // the start of the error
        std::string written;   // what the kernel's knob holds afterwards
    };
    // Writing 1 asks the kernel for the page cache alone, whereas 2 and 3 would also reach
    // dentries and inodes. In each failing case the knob must still be empty, so a refusal or
    // cancel has no side effect.
    const std::vector<Case> cases = {
        {"no consent", false, false, false, -1, false, "Nothing was released: Linux gives cached memory back", ""},
        {"no consent, as a user", false, true, false, -1, false, "Nothing was released", ""},
        {"consent", true, false, false, -1, true, "", "1\n"},
        {"consent, as a user", true, true, false, -1, true, "", "1\n"},
        {"prompt dismissed", true, true, true, -1, false, "The administrator password prompt was dismissed.", ""},
        {"cancelled first", true, false, false, 0, false, "Cancelled.", ""},
    };
    for (const Case& c : cases) {
        // The knob is emptied before each case, so that a 1 left by an earlier one cannot pass for
        // a fresh write.
        velarin::testing::write(knob, "");
        ScopedEnv env{{"FAKE_PKEXEC_REFUSE", c.refuse ? "1" : ""}};
        // Only root can drop its effective user, so the three as-a-user cases run only when the
        // tests themselves run as root and are skipped otherwise.
        const bool asUser = c.asUser && ::geteuid() == 0;
        if (c.asUser && !asUser) continue;
        // A new context is made for each call, so the count of polls starts from zero every time.
        auto release = [&c] {
            RecordingContext context;
            context.cancelAfterPolls = c.cancelAfterPolls;
            return velarin::protocol::encode(system::optimizeMemory({.dropCaches = c.consent}, context));
        };
        if (asUser) {
            // Through the password prompt, as a user who is not root.
            const std::int64_t matched = velarin::testing::runWithEffectiveUserDropped([&] {
                // The callback hands back just a number, so both checks are folded into it: 0 when
                // the reply is as expected, 1 when it is not.
                const Value r = release();
                return at(r, "ok") == Value(c.ok) && at(r, "error").asString()->starts_with(c.error) ? 0 : 1;
            });
            EXPECT_EQ(matched, 0) << c.name;
        } else {
            const Value r = release();
            EXPECT_EQ(at(r, "ok"), Value(c.ok)) << c.name;
            EXPECT_TRUE(at(r, "error").asString()->starts_with(c.error)) << c.name << ": " << *at(r, "error").asString();
            // needsConsent must be present exactly when consent was not given. A cancelled release
            // also fails, yet must not carry it, or the UI would ask again for something already
            // granted.
            EXPECT_EQ(r.find("needsConsent") != nullptr, !c.consent) << c.name;
            if (c.ok) {
                EXPECT_GE(*at(r, "cacheDropped").asInt(), 0) << c.name;
            }
        }
        EXPECT_EQ(readFile(knob), c.written) << c.name;
    }
    // Flushing dirty pages with sync can take as long as the slowest disk needs, so no step may
    // have run it.
    EXPECT_EQ(readFile(m.log).find("sync"), std::string::npos);

    // A step that does not finish (here the knob never takes the write) is stopped by the time limit or
    // by a cancel, and reported as the failure it is.
    std::filesystem::remove(knob);
    // Opening a FIFO for writing blocks while nobody has it open for reading, so the write step
    // stays stuck until something ends it.
    ASSERT_EQ(::mkfifo(knob.c_str(), 0600), 0);
    RecordingContext patient;
    // The short limit keeps the test quick, and the message has to name the limit that was
    // actually in force.
    Value r = velarin::protocol::encode(system::optimizeMemory({.dropCaches = true, .timeLimit = std::chrono::milliseconds(300)}, patient));
    EXPECT_EQ(at(r, "ok"), Value(false));
    EXPECT_NE(at(r, "error").asString()->find("did not finish within 300 ms"), std::string::npos) << *at(r, "error").asString();
    RecordingContext cancelling;
    // The first polls see no cancel, so the release gets under way and is interrupted while
    // waiting. No limit is passed this time, and the expected error shows that the cancel ended
    // it.
    cancelling.cancelAfterPolls = 3;
    r = velarin::protocol::encode(system::optimizeMemory({.dropCaches = true}, cancelling));
    EXPECT_EQ(at(r, "error"), Value("Cancelled."));
}

TEST(MemoryRelease, MacOSPurgesAsBefore) {
    Machine m;
    // The script does nothing but succeed; it has to exist and be executable under the sandbox's
    // system root.
    write(m.sys + "/usr/sbin/purge", "#!/bin/sh\nexit 0\n");
    ::chmod((m.sys + "/usr/sbin/purge").c_str(), 0755);
    EXPECT_EQ(at(velarin::protocol::encode(system::memoryInfo()), "release"), Value("purge"));
    RecordingContext context;
    // Default options carry no consent to drop caches. The purge goes ahead all the same and the
    // reply has no needsConsent, since that question belongs to Linux.
    Value r = velarin::protocol::encode(system::optimizeMemory({}, context));
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_EQ(r.find("needsConsent"), nullptr);
    // The tool's path is taken from the sandbox's system root and handed to osascript, which is
    // what raises the administrator prompt.
    EXPECT_NE(readFile(m.log).find("do shell script \"" + m.sys + "/usr/sbin/purge\" with administrator privileges"), std::string::npos)
        << readFile(m.log);
    ScopedEnv refuse{{"FAKE_OSASCRIPT_REFUSE", "1"}};
    r = velarin::protocol::encode(system::optimizeMemory({}, context));
    EXPECT_EQ(at(r, "ok"), Value(false));
    EXPECT_EQ(at(r, "error"), Value("0:143: execution error: User canceled. (-128)"));
}

}  // namespace
