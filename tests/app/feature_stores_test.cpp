/*
 * Drives the application's stores against a fake host and in-memory preferences, and checks the
 * states they show after loads, retries, scans and deletes. A fixture test gives the host canned
 * answers, touches a store through the registry, and turns the event loop until the state shows
 * the outcome. An answer must be in place before the store's call reaches the host, and is swapped
 * between calls to stage a failure or a recovery. Call counts on the host tell a retry or a reload
 * from a value that was merely kept.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>
#include <QTimer>

#include "app/core/stores/store_registry.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;
using velarin::testing::await;
using velarin::testing::FakeHost;
using wire::Value;

namespace {

// Members are destroyed in reverse order, so the registry goes before the preferences it was built
// with, and the host goes last. TearDown has detached the bridge from the host by then.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { NativeBridge::attach(host.ui()); }
    void TearDown() override { NativeBridge::detach(); }
    // Gives up quietly after 400 rounds of 5 ms, about two seconds, so the checks after it must
    // show whether the condition was met. A condition that already holds costs no wait.
    template <typename Pred>
    void until(Pred done) {
        for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(5);  // timers (retries) need real time
    }
    int callsOf(const std::string& method) {
        return static_cast<int>(host.callsTo(method));
    }
    FakeHost host;
    velarin::testing::MemoryPreferences prefs;
    StoreRegistry stores{prefs};
};

TEST(AsyncValues, RetryWaitsGrowAndStopAtTheCap) {
    std::vector<int> waits;
    // Attempts count from 1 and the wait doubles from 200 ms: the fourth is 200 * 8 = 1600, the
    // sixth 6400, and later ones stay there.
    for (int n = 1; n <= 10; ++n) waits.push_back(AsyncNotifier<int>::retryDelayMs(n));
    EXPECT_EQ(waits, (std::vector<int>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400}));
}

TEST_F(Registry, StoresAreMadeOnceAndLoadTheirValues) {
    EXPECT_EQ(&stores.memory(), &stores.memory());
    host.answers["memoryInfo"] = wire::Map{{"total", 100}, {"used", 40}};
    MemoryNotifier& memory = stores.memory();
    // No event has been processed since the store was made, so its load cannot have finished yet.
    EXPECT_TRUE(memory.state().loading);
    until([&] { return memory.state().value.has_value(); });
    EXPECT_EQ(memory.state().value->used, 40);

    // A refresh that fails keeps the figures shown.
    host.answers["memoryInfo"] = wire::MethodError{"busy", "try later", {}};
    memory.refresh();
    until([&] { return callsOf("memoryInfo") >= 2; });
    // The call is counted before its answer has come back to the store. Without these extra turns
    // the checks below could pass before the failure is handled at all.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(memory.state().value->used, 40);
    EXPECT_FALSE(memory.state().error.has_value());
}

TEST_F(Registry, OrdinaryFailuresAreRetriedWrongTypesAreNot) {
    host.answers["systemInfo"] = wire::Map{{"cores", "four"}};  // a wrongly typed answer: no retry
    SystemInfoNotifier& info = stores.systemInfo();
    until([&] { return info.state().error.has_value(); });
    EXPECT_EQ(callsOf("systemInfo"), 1);
    EXPECT_FALSE(info.state().loading);

    host.answers["systemInfo"] = wire::MethodError{"busy", "", {}};
    info.markStale();
    // The answer is swapped as soon as the second call is seen. The first retry comes 200 ms later
    // and the loop polls every 5 ms, so that retry is the third call and finds the good answer.
    until([&] { return callsOf("systemInfo") >= 2; });
    host.answers["systemInfo"] = wire::Map{{"cores", 8}};  // the first retry succeeds
    until([&] { return info.state().value.has_value(); });
    EXPECT_EQ(callsOf("systemInfo"), 3);
    EXPECT_EQ(info.state().value->cores, 8);
    EXPECT_FALSE(info.state().error.has_value());
}

TEST_F(Registry, RetriesWaitLongerEachTimeAndGiveUpAfterTen) {
    // A good load comes first, so that there is a last value to keep when the later ones fail.
    host.answers["systemInfo"] = wire::Map{{"cores", 2}};
    SystemInfoNotifier& info = stores.systemInfo();
    until([&] { return info.state().value.has_value(); });
    std::vector<int> waits;
    // Notes the delay asked for, then runs the task from a zero timer: still on a later turn of
    // the loop, not inside the caller. Qt drops the task if the context object is destroyed first.
    info.setScheduler([&waits](int delayMs, QObject* context, std::function<void()> task) {
        waits.push_back(delayMs);
        QTimer::singleShot(0, context, std::move(task));  // no real waiting in the test
    });
    host.answers["systemInfo"] = wire::MethodError{"busy", "host busy", {}};
    // The first load is already counted, so only the difference belongs to the failing round.
    const int before = callsOf("systemInfo");
    info.markStale();
    // The error shows only once the last retry has failed. If it were set earlier, this wait could
    // end with fewer than ten delays noted.
    until([&] { return info.state().error.has_value(); });
    EXPECT_EQ(waits, (std::vector<int>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400}));
    EXPECT_EQ(callsOf("systemInfo") - before, 11);  // the load and ten retries
    EXPECT_EQ(info.state().error, "busy: host busy");
    EXPECT_EQ(info.state().value->cores, 2);  // the last value stays readable
}

TEST_F(Registry, JunkFromScanToCleanThroughTheChannel) {
    SettingsNotifier& settings = stores.settings();
    QTest::qWait(5);  // loaded
    JunkNotifier& junk = stores.junk();
    NativeBridge::instance().progress();
    until([&] { return host.listens == 1; });

    // The scan answers only after the events, so the store sees them while scanning.
    host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{wire::Map{{"id", "userCache"}, {"size", 30},
                                            {"items", wire::List{wire::Map{{"path", "/c/a"}, {"size", 10}},
                                                                 wire::Map{{"path", "/c/b"}, {"size", 20}}}}},
                                  wire::Map{{"id", "trash"}, {"size", 5},
                                            {"items", wire::List{wire::Map{{"path", "/t/x"}, {"size", 5}}}}}}},
        {"total", 35}};
    // Holds the scan open: the store waits on this future while the events below are sent, and
    // gets its report only when the test hands it over.
    QPromise<JunkReport> pending;
    junk.runScan([&] { return pending.future(); });
    host.emitEvent(wire::Map{{"task", "large"}, {"path", "/elsewhere"}, {"count", 1}, {"bytes", 1}});
    host.emitEvent(wire::Map{{"task", "junk"}, {"path", "/c/a"}, {"count", 1}, {"bytes", 10}});
    until([&] { return junk.state().progress.has_value(); });
    EXPECT_EQ(junk.state().progress->path, "/c/a");  // only the store's own task reaches it
    pending.start();
    // The report is decoded by the bridge from the map above, so the store gets what a real scan
    // call would give it.
    pending.addResult(await(NativeBridge::instance().scanJunk()).found);
    pending.finish();
    until([&] { return junk.state().status == ScanStatus::done; });
    EXPECT_EQ(junk.state().selected, (OrderedSet{"/c/a", "/c/b"}));  // the Trash starts unselected

    // Selects the one item of the unselected category, which makes 10 + 20 + 5 = 35 bytes.
    junk.toggleCategory(junk.state().result->categories[1]);
    EXPECT_EQ(junk.selectedBytes(), 35);
    // One of the three selected paths fails. The other two free 10 + 5 = 15 bytes, and the 20
    // bytes of "/c/b" stay in the report.
    host.answers["deleteItems"] = wire::Map{{"freed", 15}, {"failed", wire::List{"/c/b"}}};
    DeleteResult result = await(junk.deleteSelected(false));
    EXPECT_EQ(result.freed, 15);
    const JunkReport& left = *junk.state().result;
    ASSERT_EQ(left.categories.size(), 1u);  // the Trash category went with its only item
    EXPECT_EQ(left.total, 20);
    EXPECT_EQ(junk.state().lastFailed, 1);
    EXPECT_EQ(settings.state().totalFreed, 15);
    EXPECT_EQ(prefs.values.value("totalFreed").toLongLong(), 15);
}

TEST_F(Registry, StartupChangesKeepTheListInStep) {
    host.answers["listStartupItems"] = wire::Map{{"items", wire::List{wire::Map{{"id", "/a"}, {"enabled", true}},
                                                                      wire::Map{{"id", "/b"}, {"enabled", true}}}}};
    StartupNotifier& startup = stores.startup();
    until([&] { return startup.state().value.has_value(); });

    host.answers["setStartupItem"] = wire::Map{{"ok", true}};
    EXPECT_TRUE(await(startup.setEnabled(startup.state().value->at(1), false)));
    EXPECT_FALSE(startup.state().value->at(1).enabled);

    // Removal is refused, then fails, then succeeds. Only the last takes the entry out, so index 0
    // is still "/a" each time, and the host's error comes back as false, not as an exception.
    host.answers["removeStartupItem"] = wire::Map{{"ok", false}};
    EXPECT_FALSE(await(startup.remove(startup.state().value->at(0))));
    EXPECT_EQ(startup.state().value->size(), 2u);
    host.answers["removeStartupItem"] = wire::MethodError{"x", "y", {}};
    EXPECT_FALSE(await(startup.remove(startup.state().value->at(0))));
    host.answers["removeStartupItem"] = wire::Map{{"ok", true}};
    EXPECT_TRUE(await(startup.remove(startup.state().value->at(0))));
    ASSERT_EQ(startup.state().value->size(), 1u);
    EXPECT_EQ(startup.state().value->at(0).id, "/b");
}

TEST_F(Registry, DeletesCountFreedBytesAndRefreshTheSystemInformation) {
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{wire::Map{{"path", "/big"}, {"size", 9}}}}};
    host.answers["deleteItems"] = wire::Map{{"freed", 9}};
    LargeFilesNotifier& large = stores.largeFiles();
    stores.settings();  // created, and loaded on the next turn, before anything is recorded
    QTest::qWait(5);
    large.scan("/", 1);
    until([&] { return large.state().result != nullptr; });
    large.toggle("/big");
    await(large.deleteSelected(false));
    // The test itself never asks for the system information, so this call has to come from the
    // stores' own work.
    until([&] { return callsOf("systemInfo") >= 1; });
    EXPECT_EQ(stores.settings().state().totalFreed, 9);
    EXPECT_GE(callsOf("systemInfo"), 1);
    EXPECT_EQ(stores.nav().state(), AppSection::dashboard);
}

}  // namespace
