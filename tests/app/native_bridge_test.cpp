/*
 * Checks the bridge in both directions: which method and argument map a typed call sends to the
 * host, and how the map that comes back is turned into records or errors. The fake host answers by
 * method name from a table and records the calls it gets, so a test sets an answer, awaits the
 * call, and then looks at the result or at the recorded arguments. An answer stays in the table
 * until it is replaced. A failed call throws out of await, which is how errors are checked here.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/native/native_bridge.h"
#include "app/core/stores/store_registry.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"
#include "tests/fixtures/scoped_env.h"

using namespace velarin::app;
using velarin::testing::await;
using velarin::testing::FakeHost;
using wire::Value;

namespace {

class Bridge : public ::testing::Test {
protected:
    void SetUp() override { NativeBridge::attach(host.ui()); }
    void TearDown() override { NativeBridge::detach(); }
    NativeBridge& bridge() { return NativeBridge::instance(); }
    // Needs at least one recorded call. Read it right after an awaited call, as the next call
    // becomes the last one.
    const Value& lastArguments() { return host.calls.back().arguments; }
    FakeHost host;
};

TEST_F(Bridge, SendsTheArgumentMapsOfEachOperation) {
    AppInfo app{.name = "Editor", .path = "", .bundleId = "com.x.editor"};
    FileItem leftover{.path = "/l/one"};
    // Only the bundle id and the name are sent; the application's path is not.
    await(bridge().appLeftovers(app));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"bundleId", "com.x.editor"}, {"name", "Editor"}}));
    await(bridge().uninstallApp(app, {leftover}, true));  // an empty application path is left out
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"paths", wire::List{"/l/one"}}, {"toTrash", true}}));
    // The byte E9 at the end is not valid UTF-8. The path must still arrive byte for byte, since a
    // Unix file name need not be UTF-8 and a converted one would name another file. The caller
    // does not pass allowAdmin; the bridge adds it.
    await(bridge().deleteItems({"/a", "caf\xe9"}, false));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"paths", wire::List{"/a", "caf\xe9"}}, {"toTrash", false}, {"allowAdmin", true}}));
    // The caller gives no depth, so the default of 5 is sent.
    await(bridge().analyzeDisk("/data"));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"path", "/data"}, {"depth", 5}}));
    await(bridge().scanLargeFiles("/r", 1024));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"root", "/r"}, {"minSize", 1024}}));
    // The hidden key is sent only when it is asked for; the call before this one leaves it out.
    await(bridge().scanLargeFiles("/r", 1024, /*hidden=*/true));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"root", "/r"}, {"minSize", 1024}, {"hidden", true}}));
    // The item's kind goes along with its id, so the host gets both to find the entry by.
    await(bridge().setStartupItem(StartupItem{.id = "/p.plist", .kind = "daemon"}, false));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"id", "/p.plist"}, {"kind", "daemon"}, {"enabled", false}}));
    await(bridge().scanJunk());
    EXPECT_TRUE(lastArguments().isNull());  // no argument map at all
    await(bridge().cancel());
    EXPECT_TRUE(lastArguments().isNull());  // whatever work runs
    await(bridge().cancel("dupes"));
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"task", "dupes"}}));  // that task's work only

    // openTrash asks for the home folder first and opens the Trash inside it (none here: from "/").
    velarin::testing::ScopedEnv noDataHome{{"XDG_DATA_HOME", ""}};
    await(bridge().openTrash());
    // One openTrash makes two host calls, so the one for the home folder is last but one.
    EXPECT_EQ(host.calls[host.calls.size() - 2].method, "homeDir");
    EXPECT_EQ(host.calls.back().method, "openPath");
#ifdef Q_OS_MACOS
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"path", "/.Trash"}}));
#else
    // A freedesktop Trash keeps the deleted items in its files folder, beside their records, so
    // that inner folder is the one opened.
    EXPECT_EQ(lastArguments(), Value(wire::Map{{"path", "/.local/share/Trash/files"}}));
#endif
}

TEST_F(Bridge, ReadsAnswersByTheSharedRules) {
    host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{wire::Map{{"id", "userCache"}, {"size", 12.7}, {"items", wire::List{wire::Map{{"path", "/c/x"}, {"size", 5}}}}},
                                  wire::Map{{"id", "logs"}, {"size", 99}, {"items", wire::List{}}}}},
        {"total", 4242}, {"count", 1}, {"cancelled", false}};
    JunkReport report = await(bridge().scanJunk()).found;
    ASSERT_EQ(report.categories.size(), 1u);  // a category without items is dropped
    EXPECT_EQ(report.categories[0].size, 12);  // fractions drop toward zero
    EXPECT_EQ(report.categories[0].items[0].path, "/c/x");
    // The total is read as the host sent it and not added up: the category that is left holds 12,
    // yet 4242 stays.
    EXPECT_EQ(report.total, 4242);

    host.answers["deleteItems"] = wire::Map{{"freed", 10}, {"failed", wire::List{"/x", 7}}};
    DeleteResult deleted = await(bridge().deleteItems({"/x"}, false));
    EXPECT_TRUE(deleted.ok);  // no "ok" key reads true
    // An entry that is not text is kept as its text form, so the number 7 becomes "7" and the
    // count of failures stays right.
    EXPECT_EQ(deleted.failed, (std::vector<std::string>{"/x", "7"}));
    host.answers["setStartupItem"] = wire::Map{};
    EXPECT_FALSE(await(bridge().setStartupItem({}, true)));  // no "ok" key reads false

    // With no disk marked as the system's, the first one is taken. A marked disk wins over the
    // order, and an empty list gives no disk at all.
    host.answers["systemInfo"] = wire::Map{{"disks", wire::List{wire::Map{{"name", "A"}}, wire::Map{{"name", "B"}}}}};
    EXPECT_EQ(await(bridge().systemInfo()).systemDisk()->name, "A");
    host.answers["systemInfo"] = wire::Map{{"disks", wire::List{wire::Map{{"name", "A"}}, wire::Map{{"name", "B"}, {"isSystem", true}}}}};
    EXPECT_EQ(await(bridge().systemInfo()).systemDisk()->name, "B");
    host.answers["systemInfo"] = wire::Map{};
    EXPECT_FALSE(await(bridge().systemInfo()).systemDisk().has_value());

    host.answers["listApps"] = wire::Map{{"apps", wire::List{wire::Map{{"name", "A"}, {"icon", "aGk="}},
                                                             wire::Map{{"name", "B"}, {"icon", "not base64!"}}}}};
    std::vector<AppInfo> apps = await(bridge().listApps());
    // Icons travel as Base64 and are read as the decoded bytes. One that does not decode costs the
    // application its icon, not its place in the list.
    EXPECT_EQ(apps[0].icon, "hi");
    EXPECT_FALSE(apps[1].icon.has_value());

    // Answers that are not maps read as empty ones.
    host.answers["scanJunk"] = Value("nonsense");
    EXPECT_EQ(await(bridge().scanJunk()), Scanned<JunkReport>{});
    host.answers["homeDir"] = Value();
    EXPECT_EQ(await(bridge().homeDir()), "");
    host.answers["pickFolder"] = Value();
    // A null answer means that no folder was picked, which stays distinct from an empty path. For
    // the home folder above, null reads as an empty text.
    EXPECT_EQ(await(bridge().pickFolder()), std::nullopt);
}

TEST_F(Bridge, ScansSayWhetherTheyWereStopped) {
    // Each scan with what it found, read back as a count, and whether it was stopped.
    struct Scan {
        const char* method;
        wire::Map found;
        // The scans return different types, so each reader reduces its own to a count and a flag,
        // and one loop can check them all.
        std::function<std::pair<std::size_t, bool>()> read;
    };
    // Each sample holds exactly one finding, which the loop relies on. The junk category needs an
    // item, as a category without items is dropped, while a duplicate group without files is still
    // counted.
    const Scan scans[] = {
        {"scanJunk", {{"categories", wire::List{wire::Map{{"id", "temp"}, {"items", wire::List{wire::Map{{"path", "/t"}}}}}}}},
         [&] {
             auto s = await(bridge().scanJunk());
             return std::pair{s.found.categories.size(), s.cancelled};
         }},
        {"scanLargeFiles", {{"items", wire::List{wire::Map{{"path", "/big"}}}}},
         [&] {
             auto s = await(bridge().scanLargeFiles("/", 1));
             return std::pair{s.found.size(), s.cancelled};
         }},
        {"scanDuplicates", {{"groups", wire::List{wire::Map{{"files", wire::List{}}}}}},
         [&] {
             auto s = await(bridge().scanDuplicates("/", 1));
             return std::pair{s.found.size(), s.cancelled};
         }},
        {"analyzeDisk", {{"children", wire::List{wire::Map{{"name", "a"}}}}},
         [&] {
             auto s = await(bridge().analyzeDisk("/"));
             return std::pair{s.found.children.size(), s.cancelled};
         }},
    };
    for (const Scan& scan : scans) {
        SCOPED_TRACE(scan.method);
        // The flag is tried as true, as false and left out; left out reads as false.
        for (const std::optional<bool> cancelled : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
            // A fresh copy each round, so that a flag set in one round is not still there in the
            // round that leaves it out.
            wire::Map answer = scan.found;
            if (cancelled) answer["cancelled"] = *cancelled;
            host.answers[scan.method] = Value(answer);
            EXPECT_EQ(scan.read(), std::pair(std::size_t{1}, cancelled.value_or(false)));  // partial, yet kept
        }
        wire::Map odd = scan.found;
        // Only a missing flag has a default. One of the wrong type fails the whole read, even
        // though the findings beside it are good.
        odd["cancelled"] = "yes";
        host.answers[scan.method] = Value(odd);
        EXPECT_THROW(scan.read(), RecordError);
    }
}

TEST_F(Bridge, FailuresReachTheCaller) {
    struct Case {
        const char* method;
        // Either an answer that arrives but may not decode, or an error raised by the host itself.
        // Both go into the host's table unchanged.
        std::variant<Value, wire::MethodError> answer;
        const char* text;
    };
    const Case cases[] = {
        {"scanLargeFiles", Value(wire::Map{{"items", wire::List{wire::Map{{"size", "12"}}}}}), "The answer's \"size\" is not a number."},
        {"scanLargeFiles", Value(wire::Map{{"items", wire::List{7}}}), "The answer's \"items\" is not a list of maps."},
        {"scanLargeFiles", wire::MethodError{"boom", "it broke", {}}, "boom: it broke"},
        // A folder that could not be walked is a failure, never an empty list.
        {"scanLargeFiles", Value(wire::Map{{"error", "not-found"}, {"path", "/x"}, {"message", "No such file or directory"}}),
         "not-found: '/x': No such file or directory"},
    };
    // The loop calls scanLargeFiles whatever the case names, so a new case must use that method or
    // its answer is not the one read.
    for (const Case& c : cases) {
        host.answers[c.method] = c.answer;
        try {
            await(bridge().scanLargeFiles("/", 0));
            // Without this, a call that wrongly succeeds would skip the catch block and the case
            // would pass unchecked.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    host.missing.insert("listApps");
    EXPECT_THROW(await(bridge().listApps()), BridgeError);  // no such method on the host
}

// Beside their findings, the scans say what they could not read and what they left out; a file's space
// on disk and a folder's incompleteness are read with it.
TEST_F(Bridge, ScansSayWhatTheyCouldNotRead) {
    // The count is 7 but only one path is listed: the count is the host's own figure and is not
    // taken from the length of the list.
    const wire::Map unreadable{{"count", 7}, {"paths", wire::List{wire::Map{{"path", "/c"}, {"error", "Permission denied"}}}}};
    host.answers["scanLargeFiles"] = wire::Map{
        {"items", wire::List{wire::Map{{"path", "/img"}, {"size", 900}, {"onDisk", 12}}, wire::Map{{"path", "/plain"}, {"size", 5}}}},
        {"matched", 573}, {"hiddenSkipped", 2}, {"unreadable", unreadable}};
    auto large = await(bridge().scanLargeFiles("/", 1));
    // The fields stand in the order unreadable, matched, hidden skipped. The 573 matches are also
    // kept as sent, though only two items came with them.
    EXPECT_EQ(large.notes, (ScanNotes{{7, {{"/c", "Permission denied"}}}, 573, 2}));
    // The space on disk counts before the length when the host gives it: 12, not 900.
    EXPECT_EQ(large.found[0].space(), 12);
    EXPECT_EQ(large.found[1].space(), 5);  // the host did not say: its length

    host.answers["analyzeDisk"] = wire::Map{{"incomplete", true}, {"unreadable", unreadable},
                                            {"children", wire::List{wire::Map{{"name", "a"}, {"incomplete", true}}, wire::Map{{"name", "b"}}}}};
    auto disk = await(bridge().analyzeDisk("/"));
    EXPECT_EQ(disk.notes.unreadable.count, 7);
    EXPECT_TRUE(disk.found.incomplete);
    // The folder as a whole and each child carry their own flag. The second child has none and
    // reads as complete, although its parent is not.
    EXPECT_TRUE(disk.found.children[0].incomplete);
    EXPECT_FALSE(disk.found.children[1].incomplete);

    host.answers["scanDuplicates"] = wire::Map{{"error", "permission-denied"}, {"path", "/root"}, {"message", "Permission denied"}};
    try {
        await(bridge().scanDuplicates("/root", 1));
        ADD_FAILURE() << "an unwalkable folder answered as found";
    } catch (const ScanRootError& e) {
        // The host's error keys arrive as separate fields, so a caller can tell the kind of
        // failure and the folder without taking the message apart.
        EXPECT_EQ(e.code(), "permission-denied");
        EXPECT_EQ(e.path(), "/root");
    }
    // Notes of the wrong type fail the scan too, although its list of items is valid.
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{}}, {"unreadable", "3"}};
    EXPECT_THROW(await(bridge().scanLargeFiles("/", 1)), RecordError);
}

// The exclusions kept in the settings go with every scan that walks, as they change; each answer's count
// of what they left out comes back with the findings.
TEST_F(Bridge, EveryWalkingScanSendsTheSavedExclusions) {
    velarin::testing::TestPlugins plugins;
    // The saved list must be in the preferences before the settings store is made, because the
    // store reads it when it loads.
    plugins.preferences.values["exclusions"] = QVariantList{QByteArray("node_modules")};
    StoreRegistry stores(plugins.preferences);
    SettingsNotifier& settings = stores.settings();
    // The load finishes on later turns of the loop. Scans started before that would not yet know
    // the saved list.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(settings.state().exclusions, (std::vector<std::string>{"node_modules"}));
    // A false result means the folder was taken; the list checked below holds it.
    ASSERT_FALSE(settings.addExclusion("/srv/VMs"));

    // The answer holds nothing but the count. Missing findings read as empty ones, so all four
    // scans still succeed.
    for (const char* method : {"scanJunk", "scanLargeFiles", "scanDuplicates", "analyzeDisk"})
        host.answers[method] = wire::Map{{"excluded", 4}};
    std::vector<std::int64_t> excluded;
    excluded.push_back(await(bridge().scanJunk()).notes.excluded);
    excluded.push_back(await(bridge().scanLargeFiles("/", 1)).notes.excluded);
    excluded.push_back(await(bridge().scanDuplicates("/", 1)).notes.excluded);
    excluded.push_back(await(bridge().analyzeDisk("/")).notes.excluded);
    EXPECT_EQ(excluded, (std::vector<std::int64_t>{4, 4, 4, 4}));
    // The order is kept: the saved entry first, then the one added later. The scan calls do not
    // mention the list; the bridge puts it in.
    const Value sent = wire::List{"node_modules", "/srv/VMs"};
    for (const char* method : {"scanJunk", "scanLargeFiles", "scanDuplicates", "analyzeDisk"}) {
        ASSERT_NE(host.lastCall(method), nullptr) << method;
        // A missing key gives a null pointer from find. It is turned into a null value here, so
        // that the comparison fails with a message instead of crashing.
        EXPECT_EQ(host.lastCall(method)->arguments.find("exclude") ? *host.lastCall(method)->arguments.find("exclude") : Value(),
                  sent)
            << method;
    }
    // None left: none sent.
    settings.removeExclusion("node_modules");
    // With the last entry gone the key is left out altogether, rather than sent with an empty
    // list.
    settings.removeExclusion("/srv/VMs");
    await(bridge().scanLargeFiles("/", 1));
    EXPECT_EQ(host.lastCall("scanLargeFiles")->arguments.find("exclude"), nullptr);
}

TEST_F(Bridge, ProgressIsOneSharedStreamListenedToOnce) {
    ProgressStream& stream = bridge().progress();
    EXPECT_EQ(&stream, &bridge().progress());
    // Two spies stand for two listeners on the one stream; both are connected before the event is
    // sent, or they would miss it.
    QSignalSpy first(&stream, &ProgressStream::progressed);
    QSignalSpy second(&stream, &ProgressStream::progressed);
    while (host.listens == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    host.emitEvent(wire::Map{{"task", "junk"}, {"path", "/p"}, {"count", 3}, {"bytes", 2.5}});
    while (first.count() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One emission reaches both spies before control returns to the loop, so no second wait is
    // needed.
    ASSERT_EQ(second.count(), 1);
    auto progress = first.takeFirst().at(0).value<ScanProgress>();
    // The bytes were sent as 2.5 and read as 2, since fractions are dropped here as in the
    // answers.
    EXPECT_EQ(progress, (ScanProgress{"junk", "/p", 3, 2}));
    // The second listener has not opened the host's channel again, and nothing has closed it while
    // both still listen.
    EXPECT_EQ(host.listens, 1);
    EXPECT_EQ(host.cancels, 0);
}

}  // namespace
