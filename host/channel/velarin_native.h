#pragma once

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>

#include "host/channel/operations.h"
#include "wire/event_channel.h"
#include "wire/method_channel.h"
#include "wire/task_queues.h"

namespace velarin {

// The channel handler: dispatches every method call to the main thread, the info queue or the work
// queue, answers each call exactly once on the main thread, owns the cancel flag, and is the stream
// handler of the progress events.
class VelarinNative final : public wire::StreamHandler, public OperationContext {
public:
    using Reply = std::function<void(wire::MethodResponse)>;
    // Seconds since the Unix epoch.
    using Clock = std::function<double()>;

    static constexpr double kProgressInterval = 0.12;

    // `mainQueue` and `operations` must outlive the handler.
    VelarinNative(wire::Executor& mainQueue, Operations& operations, Clock clock = systemClock);
    ~VelarinNative() override;
    VelarinNative(const VelarinNative&) = delete;
    VelarinNative& operator=(const VelarinNative&) = delete;

    // Binds the method channel "velarin/native", then the event channel "velarin/events", to this handler.
    void registerWith(wire::BinaryMessenger& messenger);

    // Dispatches one call. Main thread; `reply` runs exactly once, on the main thread.
    void handle(const std::string& method, const wire::Value& arguments, Reply reply);

    // OperationContext
    bool isCancelled() const override;
    void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                  bool force) override;

    // StreamHandler (main thread)
    std::optional<wire::MethodError> onListen(const wire::Value& arguments, wire::EventSink sink) override;
    std::optional<wire::MethodError> onCancel(const wire::Value& arguments) override;

    static double systemClock();

private:
    void answer(Reply reply, wire::MethodResponse response);
    void runWork(const std::string& method, const wire::Value& arguments, Reply reply);
    void runInfo(const std::string& method, const wire::Value& arguments, Reply reply);

    wire::Executor& mainQueue_;
    Operations& operations_;
    Clock clock_;
    std::unique_ptr<wire::MethodChannel> methodChannel_;
    std::unique_ptr<wire::EventChannel> eventChannel_;

    wire::EventSink eventSink;
    std::unique_ptr<wire::SerialQueue> workQueue;
    std::unique_ptr<wire::ConcurrentQueue> infoQueue;
    // Writers set and clear the flag under the lock; readers (once per walked entry, from several walking
    // threads) take a plain atomic load, which sees the same value without contending for the lock.
    mutable std::mutex cancelLock;
    std::atomic<bool> _cancelled = false;
    double lastProgress = 0;
    std::mutex progressLock;
};

}  // namespace velarin
