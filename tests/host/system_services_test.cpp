#include <gtest/gtest.h>

#include <sys/stat.h>


#include "host/platform/safe_read.h"
#include "host/system/applications.h"
#include "host/system/property_list.h"
#include "host/system/startup_items.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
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
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string log = box.path("fakes.log");
    ScopedEnv env{{"HOME", home},
                  {"TMPDIR", box.dir("tmp")},
                  {"VELARIN_SYSROOT", sys},
                  {"VELARIN_PROFILE", "macos"},
                  {"FAKE_OSASCRIPT_LOG", log},
                  {"FAKE_LAUNCHCTL_LOG", log}};
    Machine() {
        box.dir("sys/usr/bin");
        box.dir("sys/bin");
        std::filesystem::copy_file(FAKE_OSASCRIPT, box.path("sys/usr/bin/osascript"));
        std::filesystem::copy_file(FAKE_LAUNCHCTL, box.path("sys/bin/launchctl"));
    }
};

TEST(Leftovers, MatchByIdentifierNameAndWeaklyByLastPart) {
    Machine m;
    for (const char* rel : {"home/Library/Application Support/com.example.editor/a", "home/Library/Application Support/Editor/a",
                            "home/Library/Preferences/com.example.Editor.plist",
                            "home/Library/Saved Application State/com.example.Editor.savedState/s",
                            "home/Library/Caches/Editor 2/c", "home/Library/Caches/Editor.backup", "home/Library/Caches/EditorApp",
                            "home/Library/LaunchAgents/com.example.Editor.helper.plist",
                            "sys/Library/LaunchAgents/com.example.Editor.helper.plist", "sys/Library/Caches/unrelated"})
        m.box.file(rel, 10);
    RecordingContext context;
    Value r = system::appLeftovers("com.example.Editor", "Editor", context);
    const wire::List& items = listAt(r, "items");
    std::vector<std::string> names = column(items, "name");
    std::sort(names.begin() + 0, names.begin() + 2);  // one folder's listing order is the file system's
    EXPECT_EQ(names, (std::vector<std::string>{"~/Library/Application Support/Editor",
                                               "~/Library/Application Support/com.example.editor",
                                               "~/Library/Caches/Editor 2", "~/Library/Caches/Editor.backup",
                                               "~/Library/Preferences/com.example.Editor.plist",
                                               "~/Library/Saved Application State/com.example.Editor.savedState",
                                               "~/Library/LaunchAgents/com.example.Editor.helper.plist",
                                               m.sys + "/Library/LaunchAgents/com.example.Editor.helper.plist"}))
        << "items in folder order, names as the user sees them";
    for (const Value& item : items) {
        EXPECT_EQ(at(item, "weak"), Value(false));
        EXPECT_EQ(at(item, "size"), Value(velarin::testing::fileBlocks(*at(item, "path").asString())));
    }

    m.box.file("sys/Library/Application Support/EditorPro/x", 5);
    m.box.file("home/Library/Caches/EditorPro/x", 5);
    Value weak = system::appLeftovers("com.example.editorpro", "Pad", context);
    ASSERT_EQ(listAt(weak, "items").size(), 1u);
    EXPECT_EQ(at(listAt(weak, "items")[0], "path"), Value(m.sys + "/Library/Application Support/EditorPro"));
    EXPECT_EQ(at(listAt(weak, "items")[0], "weak"), Value(true));

    // Counts are of characters a reader sees: "Café" is four, though five bytes; "Ñu" is too short.
    m.box.file("home/Library/Caches/café.data", 3);
    m.box.file("home/Library/Caches/ñu.data", 3);
    EXPECT_EQ(column(listAt(system::appLeftovers("", "CAFÉ", context), "items"), "name"),
              (std::vector<std::string>{"~/Library/Caches/café.data"}));
    EXPECT_TRUE(listAt(system::appLeftovers("nodots", "Ñu", context), "items").empty());
}

// An identifier stands for one program only as a whole word of the entry's name: a longer identifier,
// a numbered sibling or a prefixed name belongs to someone else. Identifiers of fewer than two parts
// ("com", "e", ".") would match unrelated folders and match nothing by identifier.
TEST(Leftovers, TheIdentifierMatchesOnlyAsAWholeWord) {
    Machine m;
    for (const char* entry : {"com.example.app", "com.example.App.plist", "ABCDE12345.com.example.app",
                              "com.example.app.savedState", "com.example.app_helper", "com.example.application",
                              "com.example.app2", "xcom.example.app", "com.example.apps.plist", "e", "com",
                              "com.other.tool", "...", "receipts"})
        m.box.file(std::string("home/Library/Caches/") + entry, 1);
    const std::vector<std::string> ours = {"~/Library/Caches/ABCDE12345.com.example.app",
                                           "~/Library/Caches/com.example.App.plist",
                                           "~/Library/Caches/com.example.app",
                                           "~/Library/Caches/com.example.app.savedState",
                                           "~/Library/Caches/com.example.app_helper"};
    struct Case {
        std::string id;
        std::vector<std::string> matched;
    };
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
        std::vector<std::string> names = column(listAt(system::appLeftovers(c.id, "", context), "items"), "name");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.matched) << c.id;
    }
}

// Files a user can write are read only when they are small regular files; anything else in their place
// (a FIFO, a device, a link, a folder) is refused at once, before a byte is read.
TEST(SafeRead, ReadsOnlySmallRegularFiles) {
    Sandbox box;
    write(box.path("small"), "hello");
    box.file("empty", 0);
    box.file("at-cap", 64);
    box.file("over-cap", 65);
    box.file("huge-sparse", std::int64_t{1} << 34, true);
    ASSERT_EQ(::mkfifo(box.path("fifo").c_str(), 0644), 0);
    box.symlink(box.path("small"), "link-to-file");
    box.symlink("/dev/zero", "link-to-zero");
    box.dir("folder");
    struct Case {
        std::string path;
        std::optional<std::string> bytes;
    };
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
    ASSERT_TRUE(a.read());
    EXPECT_EQ(a.string("Label"), "com.x");
    EXPECT_EQ(a.boolean("RunAtLoad"), true);
    EXPECT_EQ(a.strings("ProgramArguments"), (std::vector<std::string>{"/bin/x", "-v"}));
    EXPECT_EQ(a.string("RunAtLoad"), std::nullopt);  // wrong type
    EXPECT_FALSE(system::PropertyList::fromBytes("not a plist").read());
    EXPECT_FALSE(system::PropertyList::fromBytes(plist("").substr(0, 20) + "<array/></plist>").read());
}

TEST(StartupItems, ListsLaunchdItemsThenLoginItems) {
    Machine m;
    write(m.home + "/Library/LaunchAgents/com.user.loaded.plist",
          plist("<key>Label</key><string>com.user.loaded</string><key>Program</key><string>/u/a</string>"));
    write(m.home + "/Library/LaunchAgents/com.user.idle.plist",
          plist("<key>Label</key><string>com.user.idle</string>"));
    write(m.sys + "/Library/LaunchAgents/nolabel.plist",
          plist("<key>ProgramArguments</key><array><string>/g/b</string></array><key>RunAtLoad</key><true/>"));
    write(m.sys + "/Library/LaunchDaemons/com.sys.off.plist",
          plist("<key>Label</key><string>com.sys.off</string><key>Disabled</key><true/>"));
    write(m.box.path("user.txt"), "gui/0 = {\n\tservices = {\n\t\t0 - com.user.loaded.extra\n\t}\n}\n");
    ScopedEnv env{{"FAKE_LAUNCHCTL_USER", m.box.path("user.txt")},
                  {"FAKE_OSASCRIPT_OUTPUT", "Notes, Drafts\t/Applications/Notes, Drafts.app\nSync\t/Applications/Sync.app\n"}};
    Value r = system::listStartupItems();
    const wire::List& items = listAt(r, "items");
    ASSERT_EQ(items.size(), 6u);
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
    EXPECT_EQ(at(items[3], "enabled"), Value(false));
    EXPECT_EQ(at(items[3], "kind"), Value("daemon"));
    EXPECT_EQ(at(items[4], "name"), Value("Notes, Drafts"));  // names and paths with ", " stay paired
    EXPECT_EQ(at(items[4], "path"), Value("/Applications/Notes, Drafts.app"));
    EXPECT_EQ(at(items[5], "id"), Value("Sync"));
}

TEST(StartupItems, ChangeAndRemoveThroughTheRightChannels) {
    Machine m;
    const std::string agent = m.home + "/Library/LaunchAgents/com.user.a.plist";
    write(agent, plist("<key>Label</key><string>com.user.a</string>"));
    const std::string daemon = m.sys + "/Library/LaunchDaemons/it's.plist";
    write(daemon, plist("<key>Label</key><string>d</string>"));
    const std::string uid = std::to_string(::getuid());

    EXPECT_EQ(system::setStartupItem("Sync", "loginItem", false),
              Value(wire::Map{{"ok", false}, {"error", "Login items can only be removed"}}));

    Value r = system::setStartupItem(agent, "userAgent", false);
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_EQ(at(r, "output"), Value("launchctl bootout: done\n"));
    EXPECT_EQ(system::PropertyList::readFile(agent).boolean("Disabled"), true);

    r = system::setStartupItem(daemon, "daemon", true);
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_EQ(system::PropertyList::readFile(daemon).boolean("Disabled"), false);  // copied over by the admin script
    const std::string log = readFile(m.log);
    EXPECT_TRUE(log.starts_with("bootout gui/" + uid + " " + agent + "\n")) << log;
    EXPECT_NE(log.find("' && /usr/sbin/chown root:wheel -- '" + m.sys + "/Library/LaunchDaemons/it'\\\\''s.plist'"), std::string::npos) << log;
    EXPECT_NE(log.find("/bin/launchctl bootstrap system '" + m.sys + "/Library/LaunchDaemons/it'\\\\''s.plist'"), std::string::npos) << log;

    RecordingContext context;
    r = system::removeStartupItem(agent, "userAgent", context);
    EXPECT_EQ(r, Value(wire::Map{{"ok", true}, {"error", ""}}));
    EXPECT_FALSE(std::filesystem::exists(agent));
    EXPECT_FALSE(context.events.empty());

    r = system::removeStartupItem("My \"Sync\"", "loginItem", context);
    EXPECT_EQ(at(r, "ok"), Value(true));
    EXPECT_NE(readFile(m.log).find("tell application \"System Events\" to delete login item \"My \\\"Sync\\\"\""), std::string::npos);

    ScopedEnv refuse{{"FAKE_OSASCRIPT_REFUSE", "1"}};
    r = system::setStartupItem(daemon, "daemon", false);
    EXPECT_EQ(r, Value(wire::Map{{"ok", false}, {"error", "0:143: execution error: User canceled. (-128)"}}));
}

}  // namespace
