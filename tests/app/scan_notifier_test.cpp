/*
 * Checks the common scan store through a small subclass: how its state moves between idle,
 * scanning, cleaning, done and error, and how result and selection follow what came back. A scan
 * is a future handed to runScan(), which lets a test decide when and how it ends, while deletes
 * and cancels go through the bridge to a fake host. Progress arrives as host events tagged with a
 * task. Results are shared pointers to constant lists, so an unchanged result can be recognised by
 * its address. The last tests take the ordered set behind the selection and the state's copy rule
 * alone, with no host.
 */
#include <gtest/gtest.h>

#include <QPromise>

#include <functional>
#include <ostream>

#include "app/core/stores/scan_notifier.h"
#include "tests/fakes/fake_host.h"

using namespace velarin::app;
using velarin::testing::await;
using velarin::testing::FakeHost;
using wire::Value;

namespace {

using Files = std::vector<FileItem>;

// The smallest feature: a list of files under the task "large".
class FilesStore final : public ScanNotifier<Files> {
public:
    using ScanNotifier::ScanNotifier;

protected:
    // Progress events during a scan count only if they carry this tag, and cancel() sends it to
    // the host.
    std::string task() const override { return "large"; }
    // Builds a new list and leaves the old one alone, because views may still hold it. The removed
    // set has only what really went: with /a and /b chosen and /b failed, it is /a alone.
    Files afterDelete(const Files& files, const PathSet& removed) const override {
        Files left;
        for (const FileItem& f : files)
            if (!removed.contains(f.path)) left.push_back(f);
        return left;
    }
};

Files files(std::initializer_list<const char*> paths) {
    Files out;
    for (const char* p : paths) out.push_back(FileItem{.path = p, .size = 10});
    return out;
}

// A future that has already failed. finish() must come before the promise goes out of scope, as an
// unfinished QPromise cancels its future when destroyed.
QFuture<Files> failing(const BridgeError& error) {
    QPromise<Files> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

// A null result gives an empty list too, so tests that must tell no result from an empty one
// compare the pointer as well.
std::vector<std::string> paths(const std::shared_ptr<const Files>& list) {
    std::vector<std::string> out;
    if (list)
        for (const FileItem& f : *list) out.push_back(f.path);
    return out;
}

class ScanNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeBridge::attach(host.ui());
        // Asking for the progress stream makes the bridge start listening. The loop then waits
        // until the host has seen the listener, as an event sent earlier would reach nobody.
        NativeBridge::instance().progress();
        while (host.listens == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void TearDown() override { NativeBridge::detach(); }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Count and bytes are fixed, because the tests tell events apart by task and path.
    void event(const char* task, const char* path) {
        host.emitEvent(wire::Map{{"task", task}, {"path", path}, {"count", 1}, {"bytes", 2}});
        settle();
    }

    FakeHost host;
    std::vector<std::int64_t> freedRecorded;
    int staleMarks = 0;
    // The hooks note the bytes freed and count the stale marks. They write to the members above,
    // so the store is declared last and is destroyed first.
    FilesStore store{DeleteHooks{[this](std::int64_t f) { freedRecorded.push_back(f); }, [this] { ++staleMarks; }}};
};

TEST_F(ScanNotifierTest, ScanKeepsItsOwnProgressAndTheResult) {
    QPromise<Files> work;
    // The promise has not even started, so the scan stays open until the test finishes it below.
    store.runScan([&] { return work.future(); });
    EXPECT_EQ(store.state().status, ScanStatus::scanning);
    event("junk", "/other-task");
    EXPECT_FALSE(store.state().progress.has_value());
    event("large", "/mine");
    EXPECT_EQ(store.state().progress->path, "/mine");

    work.start();
    work.addResult(files({"/a", "/b"}));
    work.finish();
    settle();
    EXPECT_EQ(store.state().status, ScanStatus::done);
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(store.state().progress->path, "/mine");  // the last event stays
    event("large", "/late");
    EXPECT_EQ(store.state().progress->path, "/mine");  // events after the scan change nothing

    // A failing scan after a success leaves no result, and the error's text.
    store.runScan([] { return failing(BridgeError("boom", "no disk")); });
    settle();
    EXPECT_EQ(store.state().status, ScanStatus::error);
    EXPECT_EQ(store.state().result, nullptr);
    EXPECT_FALSE(store.state().progress.has_value());
    EXPECT_EQ(store.state().error, "boom: no disk");
    store.toggle("/x");  // any change without an error clears it
    EXPECT_FALSE(store.state().error.has_value());
}

TEST_F(ScanNotifierTest, DeleteRemovesWhatWentAndKeepsWhatStayed) {
    store.runScan([] { return QtFuture::makeReadyFuture(files({"/a", "/b", "/c"})); });
    settle();
    store.toggle("/a");
    store.toggle("/b");
    // The host reports only what failed. /a is not named, so it counts as deleted.
    host.answers["deleteItems"] = wire::Map{{"freed", 10}, {"failed", wire::List{"/b"}}, {"error", "could not"}};

    // The store turns to cleaning before the call returns; the host's answer comes only with the
    // event loop.
    QFuture<DeleteResult> pending = store.deleteSelected(true);
    EXPECT_EQ(store.state().status, ScanStatus::cleaning);
    store.runScan([] { return QtFuture::makeReadyFuture(Files{}); });  // busy: nothing happens
    store.toggle("/c");                                                // chosen during the delete: kept
    DeleteResult answer = await(pending);
    settle();

    // The paths are those chosen when the delete began, in the order of choosing; /c, toggled
    // afterwards, is not among them.
    EXPECT_EQ(host.calls.back().arguments,
              Value(wire::Map{{"paths", wire::List{"/a", "/b"}}, {"toTrash", true}, {"allowAdmin", true}}));
    EXPECT_EQ(answer.freed, 10);
    EXPECT_EQ(store.state().status, ScanStatus::done);
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/b", "/c"}));
    // /a left the selection because it is gone, /b stays because it failed, and /c was added
    // meanwhile.
    EXPECT_EQ(store.state().selected, (OrderedSet{"/b", "/c"}));
    EXPECT_EQ(store.state().lastFreed, 10);
    EXPECT_EQ(store.state().lastFailed, 1);
    EXPECT_EQ(store.state().error, "could not");
    EXPECT_EQ(freedRecorded, (std::vector<std::int64_t>{10}));
    EXPECT_EQ(staleMarks, 1);
}

TEST_F(ScanNotifierTest, ACancelledDeleteKeepsWhatItDidNotReach) {
    store.runScan([] { return QtFuture::makeReadyFuture(files({"/a", "/b", "/c", "/d"})); });
    settle();
    for (const char* p : {"/a", "/b", "/c", "/d"}) store.toggle(p);
    // Of four chosen paths one failed and two were not reached, so 4 - 1 - 2 = 1 was removed and 3
    // are left, still listed and still selected.
    host.answers["deleteItems"] = wire::Map{{"freed", 5},          {"failed", wire::List{"/b"}},
                                            {"error", "could not"}, {"cancelled", true},
                                            {"notReached", wire::List{"/c", "/d"}}};
    DeleteResult answer = await(store.deleteSelected(false));
    settle();
    EXPECT_TRUE(answer.cancelled);
    EXPECT_EQ(answer.notReached, (std::vector<std::string>{"/c", "/d"}));
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/b", "/c", "/d"}));
    EXPECT_EQ(store.state().selected, (OrderedSet{"/b", "/c", "/d"}));
    EXPECT_TRUE(store.state().lastDeleteCancelled);
    EXPECT_EQ(store.state().lastRemoved, 1);
    EXPECT_EQ(store.state().lastLeft, 3);
}

TEST_F(ScanNotifierTest, DeleteWithNothingSelectedOrAFailingCall) {
    std::size_t callsBefore = host.calls.size();
    // An empty selection gives a good answer with 0 freed.
    DeleteResult neutral = await(store.deleteSelected(false));
    EXPECT_TRUE(neutral.ok);
    EXPECT_EQ(neutral.freed, 0);
    EXPECT_EQ(host.calls.size(), callsBefore);  // the host is not asked

    store.runScan([] { return QtFuture::makeReadyFuture(files({"/a"})); });
    settle();
    store.toggle("/a");
    // Here the call itself fails, unlike an answer that lists failed paths.
    host.answers["deleteItems"] = wire::MethodError{"io", "disk gone", {}};
    DeleteResult failed = await(store.deleteSelected(false));
    settle();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "io: disk gone");
    // Done and not error, since the earlier scan's result still holds; only the message tells of
    // the failure. A failed scan, by contrast, ends in error with no result.
    EXPECT_EQ(store.state().status, ScanStatus::done);
    EXPECT_EQ(store.state().error, "io: disk gone");
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(store.state().selected, (OrderedSet{"/a"}));
}

TEST_F(ScanNotifierTest, AStoppedScanKeepsWhatItFoundMarkedAsStoppedUntilTheNextScan) {
    // Scanned pairs the files with whether the scan was stopped early. runScan() also takes plain
    // files, as the other tests do, and those count as complete.
    store.runScan([] { return QtFuture::makeReadyFuture(Scanned<Files>{files({"/a", "/b"}), true}); });
    settle();
    EXPECT_EQ(store.state().status, ScanStatus::done);
    EXPECT_TRUE(store.state().cancelled);
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/a", "/b"}));  // partial, still shown

    // A delete from the partial result leaves it partial.
    store.toggle("/a");
    host.answers["deleteItems"] = wire::Map{{"freed", 10}};
    await(store.deleteSelected(false));
    settle();
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/b"}));
    EXPECT_TRUE(store.state().cancelled);

    // The next scan starts unmarked; one that runs to the end stays so, and so does a failed one.
    QPromise<Scanned<Files>> work;
    store.runScan([&] { return work.future(); });
    // The mark goes when the new scan starts, not when it ends.
    EXPECT_FALSE(store.state().cancelled);
    work.start();
    work.addResult(Scanned<Files>{Files{}, false});
    work.finish();
    settle();
    EXPECT_FALSE(store.state().cancelled);
    // A scan that found nothing still has a result, an empty list; null is kept for having none.
    ASSERT_NE(store.state().result, nullptr);
    EXPECT_EQ(*store.state().result, Files{});
    // Sets the mark once more, so that the failed scan after it has something to clear.
    store.runScan([] { return QtFuture::makeReadyFuture(Scanned<Files>{files({"/x"}), true}); });
    settle();
    store.runScan([] { return failing(BridgeError("boom", "no disk")); });
    settle();
    EXPECT_EQ(store.state().status, ScanStatus::error);
    EXPECT_FALSE(store.state().cancelled);
}

TEST_F(ScanNotifierTest, CancelAsksTheHostToStopThisFeaturesWorkOnly) {
    // The request leaves through the event loop, so the test turns the loop until the host has
    // recorded a call.
    store.cancel();
    while (host.calls.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(host.calls.back().method, "cancel");
    EXPECT_EQ(host.calls.back().arguments, Value(wire::Map{{"task", "large"}}));
    EXPECT_EQ(store.state().status, ScanStatus::idle);  // the state waits for the scan's own answer
}

// Which of the store's part signals a step emitted, in the order status, progress, selection, result.
struct Parts {
    int status = 0, progress = 0, selection = 0, result = 0;
    // Parts not named in an expected value are 0, so a signal that should not have come fails the
    // comparison as surely as a missing one.
    bool operator==(const Parts&) const = default;
};
// Lets googletest print the counts by name when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Parts& p) {
    return out << "{status " << p.status << ", progress " << p.progress << ", selection " << p.selection << ", result "
               << p.result << "}";
}

TEST_F(ScanNotifierTest, EachChangeSaysWhatChangedAndSharesTheRest) {
    Parts seen;
    QObject::connect(&store, &ScanStore::statusChanged, &store, [&seen] { ++seen.status; });
    QObject::connect(&store, &ScanStore::progressChanged, &store, [&seen] { ++seen.progress; });
    QObject::connect(&store, &ScanStore::selectionChanged, &store, [&seen] { ++seen.selection; });
    QObject::connect(&store, &ScanStore::resultReplaced, &store, [&seen] { ++seen.result; });
    // Sets the counts to zero, runs one change and lets its answers arrive, then returns a copy,
    // so each step is judged alone.
    auto step = [&](const std::function<void()>& run) {
        seen = {};
        run();
        settle();
        return seen;
    };

    EXPECT_EQ(step([&] { store.runScan([] { return QtFuture::makeReadyFuture(files({"/a", "/b", "/c"})); }); }),
              (Parts{.status = 2, .selection = 0, .result = 1}));  // scanning, then done with a result
    // Kept to compare addresses later, and to show that a delete does not alter a list somebody
    // still holds.
    const auto found = store.state().result;
    EXPECT_EQ(step([&] { store.toggle("/a"); }), (Parts{.selection = 1}));
    EXPECT_EQ(step([&] { store.toggle("/b"); }), (Parts{.selection = 1}));
    EXPECT_EQ(step([&] { store.setSelected(store.state().selected); }), Parts{});  // the same selection: nothing

    // Holding the answer leaves the delete running, so its ticks can be counted one by one.
    host.held.insert("deleteItems");
    QFuture<DeleteResult> pending;
    EXPECT_EQ(step([&] { pending = store.deleteSelected(false); }), (Parts{.status = 1}));
    // Ticks of a delete carry the task "delete", whichever feature started it, and not the store's
    // own task.
    EXPECT_EQ(step([&] { event("delete", "/a"); }), (Parts{.progress = 1}));
    EXPECT_EQ(store.state().result, found);  // a tick carries the very same result, not a copy
    EXPECT_EQ(step([&] { event("delete", "/b"); }), (Parts{.progress = 1}));

    // Set after the call was made but before it is released, which is when the held call takes its
    // answer.
    host.answers["deleteItems"] = wire::Map{{"freed", 10}, {"failed", wire::List{"/b"}}};
    // The end of the delete touches all four parts once: the status is done again, the progress of
    // the delete ends, /a leaves the selection and the result is a new list.
    EXPECT_EQ(step([&] {
                  host.release("deleteItems");
                  await(pending);
              }),
              (Parts{.status = 1, .progress = 1, .selection = 1, .result = 1}));
    EXPECT_EQ(paths(store.state().result), (std::vector<std::string>{"/b", "/c"}));
    EXPECT_EQ(paths(found), (std::vector<std::string>{"/a", "/b", "/c"}));  // what a view still holds stays whole

    // A delete that removed nothing leaves the result as it was, shared.
    const auto before = store.state().result;
    // Only /b is still selected and it fails again, so there is nothing to take out and the
    // pointer must be the same one.
    host.answers["deleteItems"] = wire::Map{{"freed", 0}, {"failed", wire::List{"/b"}}};
    (void)await(store.deleteSelected(false));
    EXPECT_EQ(store.state().result, before);

    // Another folder chosen: the result goes back to none.
    EXPECT_EQ(step([&] { store.forget(); }), (Parts{.status = 1, .selection = 1, .result = 1}));
    EXPECT_EQ(store.state().result, nullptr);
}

TEST(OrderedSetOps, KeepsInsertionOrderAndCopiesOnWrite) {
    struct Case {
        const char* name;
        std::function<void(OrderedSet&)> run;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"insert keeps order, twice is once", [](OrderedSet& s) { s.insert("/b"), s.insert("/a"), s.insert("/b"); }, {"/b", "/a"}},
        {"erase from the middle", [](OrderedSet& s) { s = {"/a", "/b", "/c"}, s.erase("/b"); }, {"/a", "/c"}},
        {"erased then added goes last", [](OrderedSet& s) { s = {"/a", "/b"}, s.erase("/a"), s.insert("/a"); }, {"/b", "/a"}},
        {"erase what is absent", [](OrderedSet& s) { s = {"/a"}, s.erase("/z"); }, {"/a"}},
        {"eraseAll", [](OrderedSet& s) { s = {"/a", "/b", "/c", "/d"}, s.eraseAll(std::vector<std::string>{"/d", "/a", "/x"}); }, {"/b", "/c"}},
    };
    // Each case starts from an empty set. Order, size and lookup are checked apart, since a wrong
    // lookup would not show in the list of items.
    for (const Case& c : cases) {
        OrderedSet s;
        c.run(s);
        EXPECT_EQ(s.items(), c.expected) << c.name;
        EXPECT_EQ(s.size(), c.expected.size()) << c.name;
        for (const std::string& p : c.expected) EXPECT_TRUE(s.contains(p)) << c.name << " " << p;
    }

    // Thousands in and out, so that the table grows and the gaps are packed away: what is left keeps
    // its order, and what went is gone.
    OrderedSet many;
    std::vector<std::string> kept;
    for (int i = 0; i < 5000; ++i) many.insert("/p/" + std::to_string(i));
    for (int i = 0; i < 5000; ++i) {
        // Leaves the multiples of 3, from 0 to 4998: 1667 paths, with gaps between them.
        if (i % 3 != 0) many.erase("/p/" + std::to_string(i));
        else kept.push_back("/p/" + std::to_string(i));
    }
    for (int i = 0; i < 5000; i += 2) {
        // insert() says whether the path was new. Even multiples of 3 are still there and keep
        // their place, while the other 1666 even numbers go to the end, so /p/2 follows /p/4998.
        // That makes 3333 in all.
        if (many.insert("/p/" + std::to_string(i))) kept.push_back("/p/" + std::to_string(i));
    }
    EXPECT_EQ(many.items(), kept);
    EXPECT_EQ(many.size(), kept.size());
    // 1 is neither a multiple of 3 nor even, so it was erased and not added again; 4998 is both
    // and never left.
    EXPECT_FALSE(many.contains("/p/1"));
    EXPECT_TRUE(many.contains("/p/4998"));
    // Equality looks at the paths and their order, not at how the set came to hold them.
    EXPECT_EQ(many, OrderedSet::of(kept));

    OrderedSet original{"/a", "/b"};
    OrderedSet copy = original;
    // A copy keeps the revision until it is edited, so equal revisions mean the contents need no
    // comparing.
    EXPECT_EQ(copy.revision(), original.revision());
    copy.erase("/a");
    copy.insert("/c");
    EXPECT_EQ(original.items(), (std::vector<std::string>{"/a", "/b"}));  // the copy's edits stay its own
    EXPECT_EQ(copy.items(), (std::vector<std::string>{"/b", "/c"}));
    EXPECT_NE(copy.revision(), original.revision());
    const auto unchanged = original.revision();
    original.erase("/nothing");
    EXPECT_EQ(original.revision(), unchanged);  // nothing changed, nothing to redraw
}

// An error lasts only until the next copy unless it is given again, while a result stays until it
// is replaced or cleared.
TEST(ScanStateCopy, ErrorNeverCarriesOverAndClearFlagsWin) {
    ScanState<int> s;
    s = s.copyWith({.result = std::make_shared<const int>(5), .error = std::string("bad")});
    EXPECT_EQ(s.error, "bad");
    s = s.copyWith({.status = ScanStatus::done});
    EXPECT_FALSE(s.error.has_value());
    EXPECT_EQ(*s.result, 5);
    // Value and clear flag are given together on purpose: the 7 is ignored and the result ends up
    // null, and progress likewise.
    s = s.copyWith({.result = std::make_shared<const int>(7), .progress = ScanProgress{}, .clearResult = true, .clearProgress = true});
    EXPECT_EQ(s.result, nullptr);
    EXPECT_FALSE(s.progress.has_value());
}

}  // namespace
