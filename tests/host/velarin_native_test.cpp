#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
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
    std::optional<Value> work(const WorkRequest& request, OperationContext& context) override {
        bool cancelledAtStart = context.isCancelled();
        {
            std::lock_guard lock(mutex);
            started.push_back({request.index(), cancelledAtStart});
        }
        if (std::holds_alternative<request::ScanLargeFiles>(request)) {
            largeRunning = true;
            for (int i = 0; i < 5000 && !context.isCancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Map{{"cancelled", context.isCancelled()}};
        }
        if (std::holds_alternative<request::ScanJunk>(request)) return Map{{"cancelled", context.isCancelled()}};
        if (std::holds_alternative<request::SizeOf>(request)) return Map{{"size", 42}};
        return std::nullopt;
    }

    std::optional<Value> info(const InfoRequest& request, OperationContext&) override {
        if (std::holds_alternative<request::MemoryInfo>(request)) return Map{{"total", 1}};
        return std::nullopt;
    }

    std::mutex mutex;
    std::vector<std::pair<std::size_t, bool>> started;  // request kind, cancel flag when it started
    std::atomic<bool> largeRunning{false};
};

class Dispatcher : public ::testing::Test {
protected:
    ~Dispatcher() override {
        native.reset();
        main.drain();
    }

    // Calls `method` and collects every reply with the thread it arrived on.
    struct Call {
        std::vector<MethodResponse> replies;
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<Call> call(const std::string& method, const Value& args = {}) {
        auto c = std::make_shared<Call>();
        native->handle(method, args, [c](MethodResponse r) {
            c->replies.push_back(std::move(r));
            c->threads.push_back(std::this_thread::get_id());
        });
        return c;
    }

    bool waitFor(const std::shared_ptr<Call>& c) {
        return main.runUntil([&] { return !c->replies.empty(); });
    }

    wire::LoopQueue main;
    FakeOperations operations;
    double now = 1000.0;
    std::unique_ptr<VelarinNative> native =
        std::make_unique<VelarinNative>(main, operations, [this] { return now; });
};

TEST_F(Dispatcher, EveryCallIsAnsweredExactlyOnceOnTheMainThread) {
    ::setenv("HOME", "/home/dispatch-test", 1);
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
    for (const auto& [method, expected] : cases) calls.push_back(call(method));
    main.runUntil([&] {
        for (auto& c : calls)
            if (c->replies.empty()) return false;
        return true;
    });
    main.drain();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i]->replies.size(), 1u) << cases[i].first;
        EXPECT_EQ(calls[i]->replies[0], cases[i].second) << cases[i].first;
        EXPECT_EQ(calls[i]->threads[0], std::this_thread::get_id()) << cases[i].first;
    }
}

TEST_F(Dispatcher, CancelStopsOnlyTheRunningWorkItem) {
    auto large = call("scanLargeFiles");
    ASSERT_TRUE(main.runUntil([&] { return operations.largeRunning.load(); }));
    auto junk = call("scanJunk");  // queued behind the large-file scan
    auto cancel = call("cancel");
    EXPECT_EQ(cancel->replies.size(), 1u);  // answered at once

    ASSERT_TRUE(waitFor(large));
    ASSERT_TRUE(waitFor(junk));
    EXPECT_EQ(large->replies[0], MethodResponse(Value(Map{{"cancelled", true}})));
    EXPECT_EQ(junk->replies[0], MethodResponse(Value(Map{{"cancelled", false}})));
    std::lock_guard lock(operations.mutex);
    ASSERT_EQ(operations.started.size(), 2u);
    EXPECT_FALSE(operations.started[1].second);  // the junk scan started with a cleared flag
}

TEST_F(Dispatcher, EveryWorkRequestClearsAPendingCancelEvenUnknownOnes) {
    call("cancel");
    EXPECT_TRUE(native->isCancelled());
    auto unknown = call("nosuch");
    ASSERT_TRUE(waitFor(unknown));
    EXPECT_EQ(unknown->replies[0], MethodResponse(wire::NotImplemented{}));
    EXPECT_FALSE(native->isCancelled());

    call("cancel");
    auto info = call("memoryInfo");  // info work leaves the flag alone
    ASSERT_TRUE(waitFor(info));
    EXPECT_TRUE(native->isCancelled());
}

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
        main.drain();
        EXPECT_EQ(events.size() - before, s.delivered ? 1u : 0u) << s.why;
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], Value(Map{{"task", "large"}, {"path", "/p"}, {"count", 3}, {"bytes", 4096}}));
}

TEST_F(Progress, IsSharedByAllOperationsAndIgnoresWhoListens) {
    native->onCancel({});
    now = 1000.0;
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
    native->progress("disk", "", 2, 2, true);
    main.drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[1].find("path"), Value(""));
}

TEST_F(Progress, FinalEventArrivesBeforeTheAnswer) {
    // An operation's forced event is posted before its answer, so the UI sees it first.
    struct Reporting : Operations {
        std::optional<Value> work(const WorkRequest&, OperationContext& c) override {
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
    native.reset();
}

}  // namespace

namespace {

// Records which channels get a handler, in order.
class RecordingMessenger : public wire::BinaryMessenger {
public:
    void send(const std::string&, wire::Bytes, wire::BinaryReply) override {}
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
    native.registerWith(messenger);
    EXPECT_EQ(messenger.bound, (std::vector<std::string>{"velarin/native", "velarin/events"}));
}

TEST(Binding, BothChannelsReachTheSameHandler) {
    wire::LoopQueue main;
    struct Reporting : Operations {
        std::optional<Value> work(const WorkRequest&, OperationContext& c) override {
            c.progress("dupes", "", 1, 2, true);
            return Map{{"done", true}};
        }
    } reporting;
    VelarinNative native(main, reporting);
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
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen[0].find("task"), Value("dupes"));
}

}  // namespace
