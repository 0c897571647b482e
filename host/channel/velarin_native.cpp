/*
 * Receives channel calls and spreads them over threads: short ones are answered inside handle,
 * information calls go to a concurrent queue and the rest to the work queue. A queued call runs
 * through guarded, and its answer is posted back to the main queue, as progress events are.
 * Cancelling rests on numbers: each work call draws one under cancelLock, and a cancel notes the
 * highest number drawn so far, so calls sent later are untouched. Information calls that have a
 * task use a counter of their own.
 */
#include "host/channel/velarin_native.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>

#include "host/platform/locations.h"
#include "protocol/names.h"

namespace velarin {

VelarinNative::VelarinNative(wire::Executor& mainQueue, Operations& operations, Clock clock,
                             std::unique_ptr<wire::Executor> workQueue)
    : mainQueue_(mainQueue),
      operations_(operations),
      clock_(std::move(clock)),
      workQueue(workQueue ? std::move(workQueue) : std::make_unique<wire::SerialQueue>()),
      infoQueue(std::make_unique<wire::ConcurrentQueue>()) {}

VelarinNative::~VelarinNative() {
    // Ask the running work to stop, then wait for the queues before the locks they use go away.
    {
        std::lock_guard lock(cancelLock);
        // runWork computes _cancelled afresh for each job, so the flag alone would be lost;
        // closing_ keeps the jobs still queued cancelled too.
        closing_ = true;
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
    methodChannel_ = std::make_unique<wire::MethodChannel>(messenger, std::string(protocol::kMethodChannel));
    methodChannel_->setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
        handle(call.method, call.arguments, [result](wire::MethodResponse response) mutable {
            result.respond(std::move(response));
        });
    });
    eventChannel_ = std::make_unique<wire::EventChannel>(messenger, std::string(protocol::kEventChannel));
    eventChannel_->setStreamHandler(this);
}

void VelarinNative::handle(const std::string& method, const wire::Value& arguments, Reply reply) {
    namespace method_ = protocol::method;
    // Handled at once rather than queued, or a cancel would wait behind the very work it should
    // stop.
    if (method == method_::cancel) {
        cancel(readCancelTask(Arguments(arguments)));
        return reply(wire::Value(true));
    }
    if (method == method_::homeDir) return reply(wire::Value(platform::homeDirectory()));
    if (method == method_::revealPath || method == method_::openPath) {
        const std::optional<std::string> path = request::PathAction::read(Arguments(arguments)).path;
        if (!path) return reply(wire::Value(true));  // nothing to show, and nothing failed
        bool done = method == method_::revealPath ? operations_.revealPath(*path) : operations_.openPath(*path);
        return reply(done ? wire::MethodResponse(wire::Value(true)) : wire::MethodResponse(wire::NotImplemented{}));
    }
    if (method == method_::pickFolder) {
        // Copies `reply`, since it is needed again below when the chooser does not start. An
        // implementation that returns false must not call the callback as well, or the call is
        // answered twice.
        bool started = operations_.pickFolder([reply](std::optional<std::string> chosen) {
            reply(chosen ? wire::Value(std::move(*chosen)) : wire::Value());
        });
        if (!started) reply(wire::NotImplemented{});
        return;
    }
    if (isInfoMethod(method)) {
        // Zero marks a call without a task, for which runInfo uses the shared infoContext_.
        std::uint64_t number = 0;
        if (!infoTask(method).empty()) {
            std::lock_guard lock(cancelLock);
            number = ++infoSent_;
        }
        infoQueue->post([this, method, arguments, reply = std::move(reply), number]() mutable {
            runInfo(method, arguments, std::move(reply), number);
        });
        return;
    }
    Ticket ticket;
    {
        std::lock_guard lock(cancelLock);
        ticket = {++sent_, workTask(method)};
    }
    workQueue->post([this, ticket, method, arguments, reply = std::move(reply)]() mutable {
        runWork(ticket, method, arguments, std::move(reply));
    });
}

// Without a task, a running job alone is stopped and the queued ones go on; if none runs, all sent
// so far are marked. With sent_ at 5, tickets up to 5 then start cancelled and ticket 6 runs
// normally.
void VelarinNative::cancel(const std::optional<std::string>& task) {
    std::lock_guard lock(cancelLock);
    if (!task) {
        if (running_) _cancelled = true;
        else cancelledThrough_ = sent_;
        return;
    }
    // Such calls run on the information queue, where several may be active, so they are marked by
    // number and not through _cancelled.
    if (*task == protocol::task::memory) {
        infoCancelledThrough_[*task] = infoSent_;
        return;
    }
    // Only the names work is known by are kept, so a stream of odd names cannot grow the table.
    if (!isWorkTask(*task)) return;
    // Covers queued and running calls of that task together; the running one has already passed
    // its check at the start and needs the flag.
    taskCancelledThrough_[*task] = sent_;
    if (running_ && running_->task == *task) _cancelled = true;
}

namespace {

// Whatever an operation throws becomes the call's error answer: the queue and the process go on.
template <typename Run>
wire::MethodResponse guarded(const std::string& method, Run&& run) {
    // Arguments are read inside `run` too, so a refused argument ends here. ArgumentError has to
    // be caught before the general handlers to keep its own code and its message without a prefix.
    try {
        return run();
    } catch (const ArgumentError& e) {
        return wire::MethodError{"bad-arguments", e.what(), {}};
    } catch (const std::exception& e) {
        return wire::MethodError{"host-failure", method + " failed: " + e.what(), {}};
    } catch (...) {
        return wire::MethodError{"host-failure", method + " failed.", {}};
    }
}

}  // namespace

void VelarinNative::runWork(Ticket ticket, const std::string& method, const wire::Value& arguments, Reply reply) {
    {
        std::lock_guard lock(cancelLock);
        auto named = ticket.task.empty() ? taskCancelledThrough_.end() : taskCancelledThrough_.find(ticket.task);
        const bool cancelledBeforeStart = ticket.number <= cancelledThrough_ ||
                                          (named != taskCancelledThrough_.end() && ticket.number <= named->second);
        // Set in the same locked step as running_: a cancel comes either before, and is found in
        // the tables, or after, and finds the running ticket. A job cancelled early is still
        // handed to the operation, which sees isCancelled true from its first look.
        _cancelled = cancelledBeforeStart || closing_;
        running_ = ticket;
    }
    wire::MethodResponse response = guarded(method, [&]() -> wire::MethodResponse {
        std::optional<WorkRequest> request = readWorkRequest(method, Arguments(arguments), platform::homeDirectory());
        std::optional<protocol::Answer> result;
        if (request) result = operations_.work(*request, *this);
        if (!result) return wire::NotImplemented{};
        return protocol::encodeAnswer(std::move(*result));
    });
    {
        std::lock_guard lock(cancelLock);
        running_.reset();
        // Goes back to closing_ rather than false, so that finishing a job cannot undo a shutdown.
        _cancelled = closing_.load();
    }
    answer(std::move(reply), std::move(response));
}

// Compares numbers under the lock at each look: after a cancel at 4, call 4 stops while call 5
// goes on.
bool VelarinNative::TaskInfoContext::isCancelled() const {
    std::lock_guard lock(native_.cancelLock);
    auto through = native_.infoCancelledThrough_.find(task_);
    return native_.closing_ || (through != native_.infoCancelledThrough_.end() && number_ <= through->second);
}

void VelarinNative::runInfo(const std::string& method, const wire::Value& arguments, Reply reply, std::uint64_t number) {
    wire::MethodResponse response = guarded(method, [&]() -> wire::MethodResponse {
        std::optional<InfoRequest> request = readInfoRequest(method, Arguments(arguments));
        std::optional<protocol::Answer> result;
        // Lives on this stack frame, so an operation must not keep the context after it returns.
        TaskInfoContext taskContext(*this, infoTask(method), number);
        if (request) result = operations_.info(*request, number != 0 ? static_cast<OperationContext&>(taskContext) : infoContext_);
        if (!result) return wire::NotImplemented{};
        return protocol::encodeAnswer(std::move(*result));
    });
    answer(std::move(reply), std::move(response));
}

void VelarinNative::answer(Reply reply, wire::MethodResponse response) {
    mainQueue_.post([reply = std::move(reply), response = std::move(response)]() mutable {
        reply(std::move(response));  // an encoded answer is then sent without a copy
        // A large answer (a disk tree) was built on the work queue's own heap; once it is sent, hand
        // those pages back rather than keep them beside the copy the UI now decodes.
        response = wire::MethodResponse();
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
}

// Takes no lock, so a scan can ask often.
bool VelarinNative::isCancelled() const {
    return _cancelled.load(std::memory_order_acquire);
}

// All tasks share one lastProgress, so an event of one can hold back the next of another. A forced
// event skips the wait but restarts the interval. Events held back are dropped, not sent later.
void VelarinNative::progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                             bool force) {
    double now = clock_();
    {
        std::lock_guard lock(progressLock);
        if (!force && now - lastProgress < kProgressInterval) return;
        lastProgress = now;
    }
    wire::Value event = protocol::encode(protocol::ScanProgress{std::string(task), std::string(path), count, bytes});
    mainQueue_.post([this, event = std::move(event)] {
        // Tested when the event is delivered, because the listener may have gone since it was
        // posted.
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
