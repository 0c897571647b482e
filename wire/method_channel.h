#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "wire/messenger.h"
#include "wire/standard_codec.h"

namespace wire {

// The handler's one-shot answer to a call. Copies share one state: the first answer is sent, any later
// one is a programming error and is dropped. Answer on the main thread.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);

    void success(Value value = {});
    void error(std::string code, std::optional<std::string> message = std::nullopt, Value details = {});
    void notImplemented();
    void respond(const MethodResponse& response);
    // The same; an encoded answer held nowhere else becomes the reply without being copied.
    void respond(MethodResponse&& response);

    bool answered() const { return state_->answered.load(); }

private:
    template <class Response>
    void send(Response&& response);

    struct State {
        std::atomic<bool> answered{false};
        BinaryReply reply;
    };
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using ResponseCallback = std::function<void(MethodResponse response)>;

// Named method calls over a messenger, both directions: invoke on one side, handle on the other.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name);

    const std::string& name() const { return name_; }

    // Sends the call; `done` runs once on the main queue. A side with no handler answers NotImplemented;
    // a reply that cannot be decoded arrives as a MethodError with code "decode-error".
    void invokeMethod(std::string method, Value arguments, ResponseCallback done = {});
    // The same, with the reply left encoded, for an answer too large to build as a Value first: the
    // caller reads it with StandardCodec::readSuccess, or decodeResponse for an error.
    void invokeMethodForReply(std::string method, Value arguments, BinaryReply done);

    // Installs the handler for calls from the other side; an empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    BinaryMessenger& messenger_;
    std::string name_;
};

}  // namespace wire
