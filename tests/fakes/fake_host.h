#pragma once

#include <QCoreApplication>
#include <QFuture>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "wire/event_channel.h"
#include "wire/executor.h"
#include "wire/messenger.h"
#include "wire/method_channel.h"

namespace velarin::testing {

// Posts tasks to the Qt event loop, as the real program's main queue does.
class QtExecutor final : public wire::Executor {
public:
    void post(wire::Task task) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }
};

// A host that answers on the real channels with canned answers and records every call.
class FakeHost final : public wire::StreamHandler {
public:
    FakeHost() : messenger_(executor_), methods_(messenger_.host(), "velarin/native"), events_(messenger_.host(), "velarin/events") {
        methods_.setMethodCallHandler([this](const wire::MethodCall& call, wire::MethodResult result) {
            calls.push_back(call);
            if (held.contains(call.method)) return waiting_.emplace_back(call.method, std::move(result)), void();
            answer(call.method, std::move(result));
        });
        events_.setStreamHandler(this);
    }

    wire::BinaryMessenger& ui() { return messenger_.ui(); }

    // Answers the calls of `method` held so far (with what `answers` holds now) and holds no more.
    void release(const std::string& method) {
        held.erase(method);
        std::vector<std::pair<std::string, wire::MethodResult>> still;
        for (auto& [name, result] : std::exchange(waiting_, {})) {
            if (name == method) answer(name, std::move(result));
            else still.emplace_back(name, std::move(result));
        }
        waiting_ = std::move(still);
    }

    // How many calls of `method` came, and the last of them (none when it was never called).
    std::size_t callsTo(const std::string& method) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const wire::MethodCall& c) { return c.method == method; }));
    }
    const wire::MethodCall* lastCall(const std::string& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method) return &*it;
        return nullptr;
    }

    // Sends a progress event to the UI, if it listens.
    void emitEvent(const wire::Value& event) {
        if (sink_) sink_(event);
    }

    std::optional<wire::MethodError> onListen(const wire::Value&, wire::EventSink sink) override {
        ++listens;
        sink_ = std::move(sink);
        return std::nullopt;
    }
    std::optional<wire::MethodError> onCancel(const wire::Value&) override {
        ++cancels;
        sink_ = nullptr;
        return std::nullopt;
    }

    std::map<std::string, std::variant<wire::Value, wire::MethodError>> answers;  // null for the rest
    std::set<std::string> missing;  // methods this host does not have
    std::set<std::string> held;     // methods whose answers wait for release()
    // Methods whose answer goes with the first call that gets it, as a real host sends an answer it
    // wrote: an encoded one then becomes the reply without a copy.
    std::set<std::string> givenAway;
    std::vector<wire::MethodCall> calls;
    int listens = 0;
    int cancels = 0;

private:
    void answer(const std::string& method, wire::MethodResult result) {
        if (missing.contains(method)) return result.notImplemented();
        auto it = answers.find(method);
        if (it == answers.end()) return result.success();
        if (auto* error = std::get_if<wire::MethodError>(&it->second)) return result.error(error->code, error->message);
        if (givenAway.contains(method)) {
            wire::Value answer = std::get<wire::Value>(std::move(it->second));
            answers.erase(it);
            return result.success(std::move(answer));
        }
        result.success(std::get<wire::Value>(it->second));
    }

    std::vector<std::pair<std::string, wire::MethodResult>> waiting_;
    QtExecutor executor_;
    wire::InProcessMessenger messenger_;
    wire::MethodChannel methods_;
    wire::EventChannel events_;
    wire::EventSink sink_;
};

// Runs the event loop until `future` is done and answers its result (rethrowing its failure).
template <typename T>
T await(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

}  // namespace velarin::testing
