#include "host/channel/velarin_native.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>

#include "host/platform/locations.h"

namespace velarin {

VelarinNative::VelarinNative(wire::Executor& mainQueue, Operations& operations, Clock clock)
    : mainQueue_(mainQueue),
      operations_(operations),
      clock_(std::move(clock)),
      workQueue(std::make_unique<wire::SerialQueue>()),
      infoQueue(std::make_unique<wire::ConcurrentQueue>()) {}

VelarinNative::~VelarinNative() {
    // Ask the running work item to stop, then wait for the queues before the locks they use go away.
    {
        std::lock_guard lock(cancelLock);
        _cancelled = true;
    }
    workQueue.reset();
    infoQueue.reset();
}

double VelarinNative::systemClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void VelarinNative::registerWith(wire::BinaryMessenger& messenger) {
    methodChannel_ = std::make_unique<wire::MethodChannel>(messenger, "velarin/native");
    methodChannel_->setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
        handle(call.method, call.arguments, [result](wire::MethodResponse response) mutable {
            result.respond(response);
        });
    });
    eventChannel_ = std::make_unique<wire::EventChannel>(messenger, "velarin/events");
    eventChannel_->setStreamHandler(this);
}

void VelarinNative::handle(const std::string& method, const wire::Value& arguments, Reply reply) {
    if (method == "cancel") {
        {
            std::lock_guard lock(cancelLock);
            _cancelled = true;
        }
        return reply(wire::Value(true));
    }
    if (method == "homeDir") return reply(wire::Value(platform::homeDirectory()));
    if (method == "revealPath" || method == "openPath") {
        const wire::Value* value = arguments.find("path");
        const std::string* path = value != nullptr ? value->asString() : nullptr;
        if (path == nullptr) return reply(wire::Value(true));  // nothing to show, and nothing failed
        bool done = method == "revealPath" ? operations_.revealPath(*path) : operations_.openPath(*path);
        return reply(done ? wire::MethodResponse(wire::Value(true)) : wire::MethodResponse(wire::NotImplemented{}));
    }
    if (method == "pickFolder") {
        bool started = operations_.pickFolder([reply](std::optional<std::string> chosen) {
            reply(chosen ? wire::Value(std::move(*chosen)) : wire::Value());
        });
        if (!started) reply(wire::NotImplemented{});
        return;
    }
    if (isInfoMethod(method)) {
        infoQueue->post([this, method, arguments, reply = std::move(reply)]() mutable {
            runInfo(method, arguments, std::move(reply));
        });
        return;
    }
    workQueue->post([this, method, arguments, reply = std::move(reply)]() mutable {
        runWork(method, arguments, std::move(reply));
    });
}

void VelarinNative::runWork(const std::string& method, const wire::Value& arguments, Reply reply) {
    {
        std::lock_guard lock(cancelLock);
        _cancelled = false;
    }
    std::optional<WorkRequest> request = readWorkRequest(method, Arguments(arguments), platform::homeDirectory());
    std::optional<wire::Value> result;
    if (request) result = operations_.work(*request, *this);
    answer(std::move(reply), result ? wire::MethodResponse(std::move(*result)) : wire::NotImplemented{});
}

void VelarinNative::runInfo(const std::string& method, const wire::Value& arguments, Reply reply) {
    std::optional<InfoRequest> request = readInfoRequest(method, Arguments(arguments));
    std::optional<wire::Value> result;
    if (request) result = operations_.info(*request, *this);
    answer(std::move(reply), result ? wire::MethodResponse(std::move(*result)) : wire::NotImplemented{});
}

void VelarinNative::answer(Reply reply, wire::MethodResponse response) {
    mainQueue_.post([reply = std::move(reply), response = std::move(response)]() mutable {
        reply(response);
        // A large answer (a disk tree) was built on the work queue's own heap; once it is sent, hand
        // those pages back rather than keep them beside the copy the UI now decodes.
        response = wire::MethodResponse();
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
}

bool VelarinNative::isCancelled() const {
    return _cancelled.load(std::memory_order_acquire);
}

void VelarinNative::progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                             bool force) {
    double now = clock_();
    {
        std::lock_guard lock(progressLock);
        if (!force && now - lastProgress < kProgressInterval) return;
        lastProgress = now;
    }
    wire::Value event(wire::Map{{"task", std::string(task)},
                                {"path", std::string(path)},
                                {"count", count},
                                {"bytes", bytes}});
    mainQueue_.post([this, event = std::move(event)] {
        if (eventSink) eventSink(event);
    });
}

std::optional<wire::MethodError> VelarinNative::onListen(const wire::Value&, wire::EventSink sink) {
    eventSink = std::move(sink);
    return std::nullopt;
}

std::optional<wire::MethodError> VelarinNative::onCancel(const wire::Value&) {
    eventSink = nullptr;
    return std::nullopt;
}

}  // namespace velarin
