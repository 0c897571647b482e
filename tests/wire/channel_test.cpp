/*
 * Exercises method calls, event streams and the task queues beneath them within one process. The
 * channel tests join a host end and a UI end through an in-process messenger whose deliveries wait
 * on a loop queue, so a test sends, drains the queue and then looks at what arrived. Bad bytes and
 * answers nested too deeply must come back as error replies. The queue tests use real threads to
 * check order, overlap and how quit and run pair up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wire/event_channel.h"
#include "wire/messenger.h"
#include "wire/method_channel.h"
#include "wire/task_queues.h"

using namespace wire;

namespace {

class Channels : public ::testing::Test {
protected:
    // The messenger is built from this queue, so the queue has to be declared first; it is then
    // also destroyed last.
    LoopQueue main;
    InProcessMessenger messenger{main};
};

TEST_F(Channels, MethodCallRoundTripsAndNeverAnswersInline) {
    // The two ends find each other by the channel name alone, so both must use the same one.
    MethodChannel host(messenger.host(), "c");
    MethodChannel ui(messenger.ui(), "c");
    host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        // Returning here keeps the call from falling through to notImplemented, which would answer
        // it a second time.
        if (call.method == "echo") return result.success(call.arguments);
        if (call.method == "fail") return result.error("E1", "broken", 7);
        result.notImplemented();
    });

    std::vector<MethodResponse> got;
    auto collect = [&](MethodResponse r) { got.push_back(std::move(r)); };
    ui.invokeMethod("echo", Map{{"x", 1}}, collect);
    ui.invokeMethod("fail", {}, collect);
    ui.invokeMethod("other", {}, collect);
    // No reply may arrive inside invokeMethod, so callers can finish their own work before the
    // callback runs.
    EXPECT_TRUE(got.empty());
    main.drain();

    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], MethodResponse(Value(Map{{"x", 1}})));
    EXPECT_EQ(got[1], MethodResponse(MethodError{"E1", "broken", 7}));
    EXPECT_EQ(got[2], MethodResponse(NotImplemented{}));
}

TEST_F(Channels, CallWithoutHandlerIsNotImplemented) {
    MethodChannel ui(messenger.ui(), "nobody");
    std::optional<MethodResponse> got;
    ui.invokeMethod("x", {}, [&](MethodResponse r) { got = r; });
    main.drain();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, MethodResponse(NotImplemented{}));
}

TEST_F(Channels, MalformedMessagesBecomeErrorsNotCrashes) {
    MethodChannel host(messenger.host(), "c");
    host.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
    std::optional<Bytes> reply;
    // Sent through the messenger because a MethodChannel would only write well-formed calls. The
    // two bytes read as a name length of 255 (127 + 128) with no name behind it.
    messenger.ui().send("c", Bytes{0xff, 0x01}, [&](std::optional<Bytes> b) { reply = b; });
    main.drain();
    ASSERT_TRUE(reply);
    auto response = StandardCodec::decodeResponse(*reply);
    ASSERT_TRUE(std::holds_alternative<MethodError>(response));
    EXPECT_EQ(std::get<MethodError>(response).code, "decode-error");

    // A garbled reply reaches the caller as an error too.
    messenger.host().setMessageHandler("g", [](const Bytes&, BinaryReply r) { r(Bytes{7, 7}); });
    MethodChannel ui(messenger.ui(), "g");
    std::optional<MethodResponse> got;
    ui.invokeMethod("x", {}, [&](MethodResponse r) { got = r; });
    main.drain();
    ASSERT_TRUE(got && std::holds_alternative<MethodError>(*got));
}

// An answer the other side could not decode is never sent: the caller gets an error answer instead.
TEST_F(Channels, AnAnswerTooDeepToDecodeArrivesAsAnError) {
    MethodChannel host(messenger.host(), "c");
    host.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        Value deep = 1;
        // The loop runs from 0 to kMaxDepth inclusive, which makes kMaxDepth + 1 lists, one over
        // the limit.
        for (int i = 0; i <= StandardCodec::kMaxDepth; ++i) deep = List{deep};
        result.success(deep);
    });
    MethodChannel ui(messenger.ui(), "c");
    std::optional<MethodResponse> got;
    ui.invokeMethod("x", {}, [&](MethodResponse r) { got = r; });
    main.drain();
    ASSERT_TRUE(got && std::holds_alternative<MethodError>(*got));
    EXPECT_EQ(std::get<MethodError>(*got).code, "encode-error");
}

// Counts both callbacks and keeps the sink, so a test can send events long after onListen has
// returned. Clearing the sink on cancel lets the test see that the stream was closed.
class RecordingHandler : public StreamHandler {
public:
    std::optional<MethodError> onListen(const Value&, EventSink s) override {
        ++listens;
        sink = std::move(s);
        return std::nullopt;
    }
    std::optional<MethodError> onCancel(const Value&) override {
        ++cancels;
        sink = nullptr;
        return std::nullopt;
    }
    int listens = 0, cancels = 0;
    EventSink sink;
};

TEST_F(Channels, BroadcastStreamSharesOneSubscription) {
    // The channel gets a bare pointer, so the handler is declared before it and outlives it.
    RecordingHandler handler;
    EventChannel host(messenger.host(), "e");
    host.setStreamHandler(&handler);
    EventChannel ui(messenger.ui(), "e");

    std::vector<Value> a, b;
    EventSubscription first = ui.listen([&](const Value& v) { a.push_back(v); });
    EventSubscription second = ui.listen([&](const Value& v) { b.push_back(v); });
    main.drain();
    // The second listener joins the stream already open: onListen runs for the first one only.
    EXPECT_EQ(handler.listens, 1);
    ASSERT_TRUE(handler.sink);

    handler.sink(1);
    handler.sink("two");
    main.drain();
    EXPECT_EQ(a, (std::vector<Value>{1, "two"}));
    EXPECT_EQ(b, a);

    // One listener is still there, so this must stop delivery to a without reaching the handler's
    // onCancel.
    first.cancel();
    handler.sink(3);
    main.drain();
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(handler.cancels, 0);

    // Overwriting the subscription ends it just as cancel() would.
    second = EventSubscription();  // the last listener leaves
    main.drain();
    EXPECT_EQ(handler.cancels, 1);
    EXPECT_FALSE(handler.sink);
}

TEST(TaskQueues, SerialQueueRunsInOrderOneAtATime) {
    std::vector<int> order;
    std::atomic<int> running{0}, maxRunning{0};
    {
        SerialQueue q;
        for (int i = 0; i < 50; ++i) {
            q.post([&, i] {
                int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                // A plain vector needs no lock here, because the queue never runs two of these
                // tasks at once.
                order.push_back(i);
                --running;
            });
        }
        LoopQueue wait;
        // Posted last, so on a queue that keeps its order it runs after all 50 tasks, and run()
        // holds the test until then.
        q.post([&] { wait.quit(); });
        wait.run();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxRunning.load(), 1);
}

// The serial queue may get to quit() before this thread gets to run(): the quit must not be lost.
TEST(TaskQueues, AQuitBeforeRunIsKept) {
    LoopQueue wait;
    wait.quit();
    wait.run();  // returns at once
    // If the first quit lingered, the second run() could return before the posted task and leave
    // this false.
    bool ran = false;
    wait.post([&] {
        ran = true;
        wait.quit();
    });
    wait.run();  // the earlier quit was used up: this one runs until its own
    EXPECT_TRUE(ran);
}

TEST(TaskQueues, ConcurrentQueueRunsTasksSideBySide) {
    ConcurrentQueue q(2);
    std::atomic<int> arrived{0};
    std::atomic<bool> bothIn{false};
    LoopQueue main;
    for (int i = 0; i < 2; ++i) {
        q.post([&] {
            ++arrived;
            // Each task waits for the other: only possible when both run at once.
            for (int spin = 0; spin < 5000 && arrived < 2; ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (arrived == 2) bothIn = true;
            // Posted after bothIn is set, to give the main loop something to wake for once the
            // condition may hold.
            main.post([] {});
        });
    }
    EXPECT_TRUE(main.runUntil([&] { return bothIn.load(); }));
}

}  // namespace
