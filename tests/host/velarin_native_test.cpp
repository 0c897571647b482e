/*
 * Tests how VelarinNative dispatches method calls, cancels and progress events, using fake
 * operations in place of real scans. A call enters through handle, runs on the work or info queue,
 * and its reply is posted back to the main loop, which the test has to pump itself. Cancels and
 * the progress throttle are the shared state, so the tests hold operations at known points and
 * move the clock by hand. The last tests bind the handler to a messenger and check the same
 * traffic through real channels. VelarinNative refers to the loop and the operations, so it has to
 * be destroyed before either of them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/channel/velarin_native.h"

using namespace velarin;
using wire::Map;
using wire::MethodResponse;
using wire::Value;

namespace {

// Answers scanLargeFiles only once cancelled, scanJunk and sizeOf at once; nothing else is built.
class FakeOperations : public Operations {
public:
    // The flag is read before anything else, so that what is recorded is the state the item
    // started with and not a cancel that came later.
    std::optional<protocol::Answer> work(const WorkRequest& request, OperationContext& context) override {
        bool cancelledAtStart = context.isCancelled();
        {
            std::lock_guard lock(mutex);
            // The variant's index is stored instead of the request, which is enough to tell the
            // kinds apart.
            started.push_back({request.index(), cancelledAtStart});
        }
        if (std::holds_alternative<request::ScanLargeFiles>(request)) {
            largeRunning = true;
            // The loop gives up after 5000 sleeps of 1 ms, so a cancel that never arrives shows as
            // a wrong answer after some seconds and not as a hang.
            for (int i = 0; i < 5000 && !context.isCancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Map{{"cancelled", context.isCancelled()}};
        }
        if (std::holds_alternative<request::ScanJunk>(request)) return Map{{"cancelled", context.isCancelled()}};
        if (std::holds_alternative<request::SizeOf>(request)) return Map{{"size", 42}};
        // An empty result means the operation is not provided, and the dispatcher turns it into
        // NotImplemented.
        return std::nullopt;
    }

    std::optional<protocol::Answer> info(const InfoRequest& request, OperationContext& context) override {
        // Work cancels must not leak into info requests, so any sighting is remembered for the
        // test to check.
        if (context.isCancelled()) infoSawCancel = true;
        if (std::holds_alternative<request::MemoryInfo>(request)) return Map{{"total", 1}};
        if (const auto* r = std::get_if<request::OptimizeMemory>(&request)) {
            // With consent it runs until cancelled (a password prompt nobody answers); without, at once.
            if (!r->dropCaches) return Map{{"cancelled", context.isCancelled()}};
            memoryRunning = true;
            for (int i = 0; i < 5000 && !context.isCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A stop counts as early when the test has not yet announced the right cancel. That is
            // how a cancel meant for something else would be noticed.
            if (context.isCancelled() && !memoryCancelSent) memoryStoppedEarly = true;
            return Map{{"cancelled", context.isCancelled()}};
        }
        return std::nullopt;
    }

    // The mutex guards only the vector. The flags are atomic because queue threads set them while
    // the test thread polls.
    std::mutex mutex;
    std::vector<std::pair<std::size_t, bool>> started;  // request kind, cancel flag when it started
    std::atomic<bool> largeRunning{false};
    std::atomic<bool> infoSawCancel{false};
    std::atomic<bool> memoryRunning{false};
    std::atomic<bool> memoryCancelSent{false};
    std::atomic<bool> memoryStoppedEarly{false};
};

// Fixture with a real VelarinNative, its main loop and the fake operations. The member order
// matters: native is declared last because its constructor takes main and operations and its clock
// reads now.
class Dispatcher : public ::testing::Test {
protected:
    // native goes first, so that nothing new is posted from its side; replies already waiting on
    // the main loop are then run while the fixture's members still exist.
    ~Dispatcher() override {
        native.reset();
        main.drain();
    }

    // Calls `method` and collects every reply with the thread it arrived on.
    struct Call {
        // Replies are collected in a vector so that a second answer to the same call would show up
        // as well.
        std::vector<MethodResponse> replies;
        std::vector<std::thread::id> threads;
    };
    // The record is shared with the reply callback, because a test may ignore the result, as with
    // most cancels, while the reply is still on its way.
    std::shared_ptr<Call> call(const std::string& method, const Value& args = {}) {
        auto c = std::make_shared<Call>();
        native->handle(method, args, [c](MethodResponse r) {
            c->replies.push_back(std::move(r));
            c->threads.push_back(std::this_thread::get_id());
        });
        return c;
    }

    // Replies to queued work are delivered by the main loop, so waiting means running it. Blocking
    // this thread in any other way would keep the reply from ever arriving.
    bool waitFor(const std::shared_ptr<Call>& c) {
        return main.runUntil([&] { return !c->replies.empty(); });
    }

    wire::LoopQueue main;
    FakeOperations operations;
    // The clock handed to VelarinNative, in seconds. It moves only when a test sets it, which
    // makes the throttling exact.
    double now = 1000.0;
    std::unique_ptr<VelarinNative> native =
        std::make_unique<VelarinNative>(main, operations, [this] { return now; });
};

TEST_F(Dispatcher, EveryCallIsAnsweredExactlyOnceOnTheMainThread) {
    ::setenv("HOME", "/home/dispatch-test", 1);
    // cancel, homeDir and revealPath need no operation, while sizeOf and memoryInfo come back from
    // the work and info queues. systemInfo and listApps are known methods for which the fake
    // returns nothing, and nosuch is no method at all; the caller gets NotImplemented for both.
    const std::pair<const char*, MethodResponse> cases[] = {
        {"cancel", Value(true)},
        {"homeDir", Value("/home/dispatch-test")},
        {"revealPath", Value(true)},  // no path: nothing to do, still true
        {"sizeOf", Value(Map{{"size", 42}})},
        {"memoryInfo", Value(Map{{"total", 1}})},
        {"systemInfo", wire::NotImplemented{}},
        {"listApps", wire::NotImplemented{}},
        {"nosuch", wire::NotImplemented{}},
        {"pickFolder", wire::NotImplemented{}},
    };
    std::vector<std::shared_ptr<Call>> calls;
    // Every call is sent before any reply is awaited, so the answers may arrive in any order and
    // must still reach their own callers.
    for (const auto& [method, expected] : cases) calls.push_back(call(method));
    main.runUntil([&] {
        for (auto& c : calls)
            if (c->replies.empty()) return false;
        return true;
    });
    // By now each call has one reply. Draining runs whatever else was posted, so a duplicate would
    // be there to be counted.
    main.drain();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i]->replies.size(), 1u) << cases[i].first;
        EXPECT_EQ(calls[i]->replies[0], cases[i].second) << cases[i].first;
        EXPECT_EQ(calls[i]->threads[0], std::this_thread::get_id()) << cases[i].first;
    }
}

TEST_F(Dispatcher, CancelStopsOnlyTheRunningWorkItem) {
    auto large = call("scanLargeFiles");
    // The scan must really be running before the cancel goes out, or the cancel would also take in
    // the junk call.
    ASSERT_TRUE(main.runUntil([&] { return operations.largeRunning.load(); }));
    auto junk = call("scanJunk");  // queued behind the large-file scan
    auto cancel = call("cancel");
    // No loop has run since the call, so the reply must have been made inside handle itself.
    EXPECT_EQ(cancel->replies.size(), 1u);  // answered at once

    ASSERT_TRUE(waitFor(large));
    ASSERT_TRUE(waitFor(junk));
    EXPECT_EQ(large->replies[0], MethodResponse(Value(Map{{"cancelled", true}})));
    EXPECT_EQ(junk->replies[0], MethodResponse(Value(Map{{"cancelled", false}})));
    // The queue thread fills this vector, hence the lock. The work queue runs one item at a time
    // in order, so index 1 is the junk scan.
    std::lock_guard lock(operations.mutex);
    ASSERT_EQ(operations.started.size(), 2u);
    EXPECT_FALSE(operations.started[1].second);  // the junk scan started with a cleared flag
}

TEST_F(Dispatcher, ACancelReachesNeitherLaterCallsNorInfoWork) {
    call("cancel");  // nothing sent, nothing running: nothing to stop
    EXPECT_FALSE(native->isCancelled());
    auto junk = call("scanJunk");
    ASSERT_TRUE(waitFor(junk));
    EXPECT_EQ(junk->replies[0], MethodResponse(Value(Map{{"cancelled", false}})));

    auto large = call("scanLargeFiles");
    ASSERT_TRUE(main.runUntil([&] { return operations.largeRunning.load(); }));
    call("cancel");
    // isCancelled speaks for the running work item: true from the cancel until that item is
    // answered, and false again once nothing runs.
    EXPECT_TRUE(native->isCancelled());
    auto info = call("memoryInfo");  // runs beside the cancelled scan and is not stopped by it
    ASSERT_TRUE(waitFor(info));
    EXPECT_FALSE(operations.infoSawCancel.load());
    ASSERT_TRUE(waitFor(large));
    EXPECT_FALSE(native->isCancelled());  // nothing runs any more
}

// The memory release runs on the info queue; a cancel naming "memory" stops it (its password prompt
// included), and no other cancel does; a later release starts afresh.
TEST_F(Dispatcher, ACancelOfTheMemoryTaskStopsTheMemoryRelease) {
    auto release = call("optimizeMemory", Map{{"dropCaches", true}});
    ASSERT_TRUE(main.runUntil([&] { return operations.memoryRunning.load(); }));
    // Neither an untargeted cancel nor one for another task may reach the release, so both are
    // sent while it is known to be running.
    call("cancel");
    call("cancel", Map{{"task", "delete"}});
    // The flag must be set before the cancel is sent. The other way round, the release could stop
    // in between and be recorded as stopped early.
    operations.memoryCancelSent = true;
    call("cancel", Map{{"task", "memory"}});
    ASSERT_TRUE(waitFor(release));
    EXPECT_EQ(release->replies[0], MethodResponse(Value(Map{{"cancelled", true}})));
    EXPECT_FALSE(operations.memoryStoppedEarly.load()) << "only the memory task's cancel reaches it";

    auto again = call("optimizeMemory", Map{{"dropCaches", "yes"}});  // not a boolean: no consent
    ASSERT_TRUE(waitFor(again));
    EXPECT_EQ(again->replies[0], MethodResponse(Value(Map{{"cancelled", false}})));
}

TEST_F(Dispatcher, AnOperationThatThrowsIsAnsweredWithAnErrorAndTheQueuesGoOn) {
    struct Throwing : Operations {
        std::optional<protocol::Answer> work(const WorkRequest& request, OperationContext&) override {
            // The three throws cover an exception with a message, a thrown value with no message
            // and a standard exception from the info queue. Only the second leaves the reply
            // without a reason.
            if (std::holds_alternative<request::AppLeftovers>(request)) throw std::runtime_error("no such bundle");
            if (std::holds_alternative<request::ListApps>(request)) throw 42;
            return Map{{"size", 1}};
        }
        std::optional<protocol::Answer> info(const InfoRequest&, OperationContext&) override { throw std::bad_alloc(); }
    } throwing;
    // The old dispatcher is destroyed before its successor is built, so two never share the main
    // loop.
    native.reset();
    native = std::make_unique<VelarinNative>(main, throwing, [this] { return now; });
    const std::pair<const char*, MethodResponse> cases[] = {
        {"appLeftovers", wire::MethodError{"host-failure", "appLeftovers failed: no such bundle", {}}},
        {"listApps", wire::MethodError{"host-failure", "listApps failed.", {}}},
        {"systemInfo", wire::MethodError{"host-failure", "systemInfo failed: std::bad_alloc", {}}},
        {"sizeOf", Value(Map{{"size", 1}})},  // the work queue still serves
    };
    // The calls go one at a time, so sizeOf is served by a work queue that has already seen two
    // operations throw.
    for (const auto& [method, expected] : cases) {
        auto c = call(method);
        ASSERT_TRUE(waitFor(c)) << method;
        main.drain();
        ASSERT_EQ(c->replies.size(), 1u) << method;
        EXPECT_EQ(c->replies[0], expected) << method;
    }
    // throwing is local to this test and dies before the fixture does, so the dispatcher that
    // refers to it must go now.
    native.reset();
}

// A work queue stepped by the test: an item starts only when the test says so, and then runs on a
// thread of its own until the test lets it finish, so a cancel can arrive at any chosen moment.
class SteppedQueue final : public wire::Executor {
public:
    void post(wire::Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Takes the oldest task and runs it on a new thread. The previous thread must have been
    // joined, because assigning to a std::thread that is still joinable ends the program. The task
    // is moved out under the lock, but the thread starts after the lock is released. The method
    // returns void because a gtest ASSERT needs that.
    void startNext() {
        wire::Task task;
        {
            std::lock_guard lock(mutex_);
            ASSERT_FALSE(tasks_.empty());
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        worker_ = std::thread(std::move(task));
    }
    void join() {
        if (worker_.joinable()) worker_.join();
    }
    // A std::thread destroyed while joinable ends the program, so the destructor waits for the
    // last item.
    ~SteppedQueue() override { join(); }

private:
    std::mutex mutex_;
    std::deque<wire::Task> tasks_;
    std::thread worker_;
};

// Every work item holds until released, then answers whether it was cancelled.
class HeldOperations : public Operations {
public:
    // The item that starts as number n waits until n releases have been given. The cancel flag is
    // read only after that, so a cancel sent while the item is held shows in its answer. This
    // counting relies on one item running at a time, which SteppedQueue's use here ensures.
    std::optional<protocol::Answer> work(const WorkRequest&, OperationContext& context) override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ >= started_; });
        return Map{{"cancelled", context.isCancelled()}};
    }
    // Returns once the given number of items have entered work, so that the next step is sure to
    // meet a running item.
    void waitUntilStarted(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    // Counts releases instead of setting a flag, so each call lets exactly one more item through.
    void releaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
};

TEST(CancelScope, ReachesExactlyTheWorkItWasMeantFor) {
    // Steps: "send:METHOD" sends a work call, "cancel" or "cancel:TASK" sends a cancel, "start" starts the
    // oldest queued call, "finish" lets the running call answer. `cancelled` is each sent call's answer.
    struct Scenario {
        const char* what;
        const char* steps;
        std::vector<bool> cancelled;
    };
    // In the second scenario the large scan starts, the junk scan waits behind it, and the cancel
    // arrives. The scan answers true, and the junk scan, started afterwards, answers false. Before
    // any start the same untargeted cancel covers every call already sent, as the third shows. A
    // named cancel reaches queued and running calls of its task alike, but nothing sent later.
    const Scenario scenarios[] = {
        {"a cancel right after a call, before it starts, stops it",
         "send:scanJunk cancel start finish", {true}},
        {"an untargeted cancel stops the running call, not the one queued behind it",
         "send:scanLargeFiles start send:scanJunk cancel finish start finish", {true, false}},
        {"with nothing running, an untargeted cancel stops every call already sent",
         "send:scanLargeFiles send:sizeOf cancel start finish start finish", {true, true}},
        {"a call sent after a cancel is not stopped by it",
         "cancel send:scanJunk start finish send:scanJunk start finish cancel send:sizeOf start finish",
         {false, false, false}},
        {"a cancel for a queued task leaves the running scan of another task alone",
         "send:scanLargeFiles start send:scanDuplicates cancel:dupes finish start finish", {false, true}},
        {"a cancel for the running task stops it and that task's queued calls only",
         "send:scanLargeFiles start send:scanLargeFiles send:scanJunk cancel:large finish start finish start finish",
         {true, true, false}},
        {"a cancel for a task with no work changes nothing",
         "send:analyzeDisk start cancel:junk cancel:nosuch finish", {false}},
        {"the delete task covers every deletion, and nothing without a task",
         "send:deleteItems send:uninstallApp send:emptyTrash send:sizeOf send:appLeftovers cancel:delete "
         "start finish start finish start finish start finish start finish",
         {true, true, true, false, false}},
        {"a new scan of a cancelled task runs to the end",
         "send:listApps cancel:apps send:listApps start finish start finish", {true, false}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.what);
        // Everything is built anew for each scenario, so no cancel or queued call carries over.
        // native is declared after main and operations and is therefore destroyed before them.
        wire::LoopQueue main;
        HeldOperations operations;
        auto owned = std::make_unique<SteppedQueue>();
        // The reference is taken before ownership moves into native, since the test still has to
        // step the queue afterwards.
        SteppedQueue& queue = *owned;
        VelarinNative native(main, operations, [] { return 1000.0; }, std::move(owned));
        std::vector<std::shared_ptr<std::optional<MethodResponse>>> answers;
        std::size_t finished = 0;
        int starts = 0;
        std::istringstream steps(sc.steps);
        for (std::string step; steps >> step;) {
            // A step is split at the colon: cancel:dupes gives cancel and dupes, while a step
            // without one leaves the second part empty, which for a cancel means no task.
            const std::string verb = step.substr(0, step.find(':'));
            const std::string what = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
            if (verb == "send") {
                auto answer = std::make_shared<std::optional<MethodResponse>>();
                answers.push_back(answer);
                native.handle(what, Map{}, [answer](MethodResponse r) { *answer = std::move(r); });
            } else if (verb == "cancel") {
                // The callback captures this local by reference, which holds only because a cancel
                // is answered before handle returns; the check below would fail otherwise.
                bool answered = false;
                native.handle("cancel", what.empty() ? Value() : Value(Map{{"task", what}}),
                              [&](MethodResponse r) { answered = r == MethodResponse(Value(true)); });
                EXPECT_TRUE(answered) << step;
            } else if (verb == "start") {
                queue.startNext();
                // Waits until the new item is inside work, so a cancel in the next step finds it
                // running and not merely taken off the queue.
                operations.waitUntilStarted(++starts);
            } else if (verb == "finish") {
                operations.releaseOne();
                // Calls run in the order they were sent, so the item just released is the one
                // whose answer sits at index finished.
                ASSERT_TRUE(main.runUntil([&] { return answers[finished]->has_value(); }));
                // The thread has to be joined before the next start replaces it.
                queue.join();
                ++finished;
            }
        }
        std::vector<bool> cancelled;
        // A call that was never finished has no answer and fails here, so a scenario must start
        // and finish everything it sends.
        for (const auto& answer : answers) {
            const Value* value = answer->has_value() ? std::get_if<Value>(&**answer) : nullptr;
            const Value* flag = value != nullptr ? value->find("cancelled") : nullptr;
            ASSERT_TRUE(flag != nullptr && flag->asBool() != nullptr);
            cancelled.push_back(*flag->asBool());
        }
        EXPECT_EQ(cancelled, sc.cancelled);
    }
}

// Dispatcher with a listener already attached, which gathers the progress events in order as the
// main loop delivers them.
class Progress : public Dispatcher {
protected:
    void SetUp() override {
        native->onListen({}, [this](const Value& e) { events.push_back(e); });
    }
    std::vector<Value> events;
};

TEST_F(Progress, ThrottlesOrdinaryEventsAndAlwaysSendsForcedOnes) {
    struct Step {
        double at;
        bool force;
        bool delivered;
        const char* why;
    };
    // The window is 120 ms from the last event that counted. Dropped events do not extend it:
    // 1000.120 is delivered although one was dropped 1 ms earlier. A forced event does restart it,
    // so 1000.200 comes only 79 ms after 1000.121 and is dropped, while 1000.241 is exactly 120 ms
    // after and passes.
    const Step steps[] = {
        {1000.000, false, true, "first call after launch"},
        {1000.050, false, false, "50 ms after the last event"},
        {1000.119, false, false, "just inside the window"},
        {1000.120, false, true, "120 ms after the last event"},
        {1000.121, true, true, "forced, 1 ms later"},
        {1000.200, false, false, "the forced event restarted the window"},
        {1000.241, false, true, "120 ms after the forced event"},
    };
    for (const Step& s : steps) {
        now = s.at;
        std::size_t before = events.size();
        native->progress("large", "/p", 3, 4096, s.force);
        // Events are posted to the main loop, so it has to run before they can be counted.
        main.drain();
        EXPECT_EQ(events.size() - before, s.delivered ? 1u : 0u) << s.why;
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], Value(Map{{"task", "large"}, {"path", "/p"}, {"count", 3}, {"bytes", 4096}}));
}

TEST_F(Progress, IsSharedByAllOperationsAndIgnoresWhoListens) {
    native->onCancel({});
    now = 1000.0;
    // The event reaches nobody, yet it opens the window. The next one, 50 ms later, is dropped
    // although a listener is back by then and it comes from another operation.
    native->progress("junk", "/a", 1, 1, false);  // nobody listens: discarded, but it counts
    main.drain();
    EXPECT_TRUE(events.empty());

    native->onListen({}, [this](const Value& e) { events.push_back(e); });
    now = 1000.05;
    native->progress("disk", "/b", 1, 1, false);  // another operation inside the same window
    main.drain();
    EXPECT_TRUE(events.empty());

    now = 1000.2;
    native->progress("disk", "/c", 2, 2, false);
    // Sent at the same instant as the one before and delivered only because it is forced. Its
    // empty path must arrive as an empty string and not be left out.
    native->progress("disk", "", 2, 2, true);
    main.drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[1].find("path"), Value(""));
}

TEST_F(Progress, FinalEventArrivesBeforeTheAnswer) {
    // An operation's forced event is posted before its answer, so the UI sees it first.
    struct Reporting : Operations {
        std::optional<protocol::Answer> work(const WorkRequest&, OperationContext& c) override {
            // Called on the work thread. The event is posted to the same main loop as the answer,
            // and since it is posted first, it is delivered first.
            c.progress("large", "", 9, 99, true);
            return Map{};
        }
    } reporting;
    native.reset();
    native = std::make_unique<VelarinNative>(main, reporting, [this] { return now; });
    std::vector<std::string> order;
    native->onListen({}, [&](const Value&) { order.push_back("event"); });
    native->handle("scanLargeFiles", {}, [&](MethodResponse) { order.push_back("answer"); });
    main.runUntil([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<std::string>{"event", "answer"}));
    // The dispatcher refers to reporting and its listener to order, both local, so it must not
    // live on until the fixture is torn down.
    native.reset();
}

}  // namespace

namespace {

// Records which channels get a handler, in order.
class RecordingMessenger : public wire::BinaryMessenger {
public:
    void send(const std::string&, wire::Bytes, wire::BinaryReply) override {}
    // An empty handler means a channel is being released, so it is not recorded as bound.
    void setMessageHandler(const std::string& channel, wire::BinaryHandler handler) override {
        if (handler) bound.push_back(channel);
    }
    std::vector<std::string> bound;
};

TEST(Binding, MethodChannelIsBoundBeforeTheEventChannel) {
    wire::LoopQueue main;
    Operations none;
    VelarinNative native(main, none);
    RecordingMessenger messenger;
    // Both handlers are set inside this one call, so the recorded order is the order in which the
    // channels become reachable.
    native.registerWith(messenger);
    EXPECT_EQ(messenger.bound, (std::vector<std::string>{"velarin/native", "velarin/events"}));
}

TEST(Binding, BothChannelsReachTheSameHandler) {
    wire::LoopQueue main;
    struct Reporting : Operations {
        std::optional<protocol::Answer> work(const WorkRequest&, OperationContext& c) override {
            c.progress("dupes", "", 1, 2, true);
            return Map{{"done", true}};
        }
    } reporting;
    VelarinNative native(main, reporting);
    // Joins two ends in one process: the dispatcher is registered on the host end and the test
    // plays the UI on the other, with both served by the same loop.
    wire::InProcessMessenger messenger(main);
    native.registerWith(messenger.host());

    wire::EventChannel events(messenger.ui(), "velarin/events");
    std::vector<Value> seen;
    auto subscription = events.listen([&](const Value& e) { seen.push_back(e); });
    wire::MethodChannel channel(messenger.ui(), "velarin/native");
    std::optional<MethodResponse> answer;
    channel.invokeMethod("scanDuplicates", Map{}, [&](MethodResponse r) { answer = r; });
    ASSERT_TRUE(main.runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, MethodResponse(Value(Map{{"done", true}})));
    // No further wait is needed: the forced event was posted ahead of the answer, so once the
    // answer is here the event has been delivered.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen[0].find("task"), Value("dupes"));
}

// An answer an engine wrote straight to bytes reaches the other side of the channel in that same
// buffer: the dispatcher, the reply and the messenger move it along, none copies it.
TEST(Binding, AnEncodedAnswerCrossesTheChannelWithoutACopy) {
    wire::LoopQueue main;
    struct Encoding : Operations {
        std::optional<protocol::Answer> work(const WorkRequest&, OperationContext&) override {
            const std::string path(300000, 'x');
            wire::StandardCodec::Measure measure;  // as the engines do: the buffer made to measure
            // The measuring pass makes the same calls, in the same order, as the builder below.
            // Were they to differ, the buffer would not fit what is written to it.
            measure.beginMap(1);
            measure.key("path");
            measure.string(path);
            wire::StandardCodec::Builder b(measure.size());
            b.beginMap(1);
            b.key("path");
            b.string(path);
            Value answer = std::move(b).finish();
            // The address is noted on the work thread before the answer is moved out, and is
            // atomic because the test thread reads it later.
            buffer = answer.asEncoded()->bytes->data();
            return answer;
        }
        std::atomic<const std::uint8_t*> buffer{nullptr};
    } encoding;
    VelarinNative native(main, encoding);
    wire::InProcessMessenger messenger(main);
    native.registerWith(messenger.host());

    // The outer optional tells whether a reply has come at all, the inner one whether it carried
    // any bytes.
    std::optional<std::optional<wire::Bytes>> reply;
    messenger.ui().send("velarin/native", wire::StandardCodec::encodeMethodCall({"scanDuplicates", Map{}}),
                        [&](std::optional<wire::Bytes> r) { reply = std::move(r); });
    ASSERT_TRUE(main.runUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(*reply);
    // The contents are compared first, against an ordinary encoding of the same map. The address
    // check after it then shows that those bytes are still in the buffer the operation filled.
    EXPECT_EQ(**reply, wire::StandardCodec::encodeResponse(Value(Map{{"path", std::string(300000, 'x')}})));
    EXPECT_EQ((*reply)->data(), encoding.buffer.load());
}

}  // namespace
