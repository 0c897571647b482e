#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/channel/operations.h"
#include "wire/event_channel.h"
#include "wire/method_channel.h"
#include "wire/task_queues.h"

namespace velarin {

// The channel handler: dispatches every method call to the main thread, the info queue or the work
// queue, answers each call exactly once on the main thread (an operation that throws is answered with an
// error), owns the cancel flag, and is the stream handler of the progress events.
//
// `cancel` with no arguments stops the work item running at that moment; when none runs, it stops the
// work calls already sent and not yet started. `cancel` with {"task": name} stops only that task's work:
// the item running now, if it is of that task, and those of that task sent before the cancel. An info
// method with a task name (the memory release, "memory") is stopped only by a cancel naming it: the
// call running and those sent before the cancel.
class VelarinNative final : public wire::StreamHandler, public OperationContext {
public:
    using Reply = std::function<void(wire::MethodResponse)>;
    // Seconds since the Unix epoch.
    using Clock = std::function<double()>;

    static constexpr double kProgressInterval = 0.12;

    // `mainQueue` and `operations` must outlive the handler. `workQueue` runs the work items one at a
    // time (a serial queue of its own when not given; tests pass one they step by hand).
    VelarinNative(wire::Executor& mainQueue, Operations& operations, Clock clock = systemClock,
                  std::unique_ptr<wire::Executor> workQueue = nullptr);
    ~VelarinNative() override;
    VelarinNative(const VelarinNative&) = delete;
    VelarinNative& operator=(const VelarinNative&) = delete;

    // Binds the method channel "velarin/native", then the event channel "velarin/events", to this handler.
    void registerWith(wire::BinaryMessenger& messenger);

    // Dispatches one call. Main thread; `reply` runs exactly once, on the main thread.
    void handle(const std::string& method, const wire::Value& arguments, Reply reply);

    // OperationContext of the work items. True while the running work item has been asked to stop.
    bool isCancelled() const override;
    void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                  bool force) override;

    // StreamHandler (main thread)
    std::optional<wire::MethodError> onListen(const wire::Value& arguments, wire::EventSink sink) override;
    std::optional<wire::MethodError> onCancel(const wire::Value& arguments) override;

    static double systemClock();

private:
    // A work call as it was sent: its place in the order of sending, and the task `cancel` knows it by.
    struct Ticket {
        std::uint64_t number = 0;
        std::string_view task;  // empty when the method has none
    };

    // What the info queue's operations see: no work item's cancel reaches them, only the handler's end.
    class InfoContext final : public OperationContext {
    public:
        explicit InfoContext(VelarinNative& native) : native_(native) {}
        bool isCancelled() const override { return native_.closing_.load(std::memory_order_acquire); }
        void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                      bool force) override {
            native_.progress(task, path, count, bytes, force);
        }

    private:
        VelarinNative& native_;
    };

    // What an info call with a task name sees: cancelled by a cancel of its task sent after it.
    class TaskInfoContext final : public OperationContext {
    public:
        TaskInfoContext(VelarinNative& native, std::string_view task, std::uint64_t number)
            : native_(native), task_(task), number_(number) {}
        bool isCancelled() const override;
        void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                      bool force) override {
            native_.progress(task, path, count, bytes, force);
        }

    private:
        VelarinNative& native_;
        std::string_view task_;
        std::uint64_t number_;
    };

    void cancel(const std::optional<std::string>& task);
    void answer(Reply reply, wire::MethodResponse response);
    void runWork(Ticket ticket, const std::string& method, const wire::Value& arguments, Reply reply);
    void runInfo(const std::string& method, const wire::Value& arguments, Reply reply, std::uint64_t number);

    wire::Executor& mainQueue_;
    Operations& operations_;
    Clock clock_;
    std::unique_ptr<wire::MethodChannel> methodChannel_;
    std::unique_ptr<wire::EventChannel> eventChannel_;

    wire::EventSink eventSink;
    std::unique_ptr<wire::Executor> workQueue;
    std::unique_ptr<wire::ConcurrentQueue> infoQueue;
    InfoContext infoContext_{*this};

    // The cancel flag of the running work item. Each work call takes a numbered ticket when it is sent
    // (main thread); a cancel either stops the item running at that moment or marks the tickets already
    // handed out, so a call queued before the cancel starts cancelled instead of clearing the flag. All of
    // it changes under the lock; readers of the flag (once per walked entry, from several walking threads)
    // take a plain atomic load, which sees the same value without contending for the lock.
    mutable std::mutex cancelLock;
    std::atomic<bool> _cancelled = false;
    std::atomic<bool> closing_ = false;   // the handler is going away: everything stops
    std::uint64_t sent_ = 0;              // tickets handed out
    std::optional<Ticket> running_;       // the work item on the work queue now
    std::uint64_t cancelledThrough_ = 0;  // untargeted cancel while idle: tickets up to here start cancelled
    std::map<std::string, std::uint64_t, std::less<>> taskCancelledThrough_;  // the same, per task name
    std::uint64_t infoSent_ = 0;                                           // info calls with a task name
    std::map<std::string, std::uint64_t, std::less<>> infoCancelledThrough_;  // per info task name

    double lastProgress = 0;
    std::mutex progressLock;
};

}  // namespace velarin
