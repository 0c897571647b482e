/*
 * Carries named method calls over a BinaryMessenger and brings their answers back. The calling
 * side encodes the call and sends it with a callback that decodes the reply; the handling side
 * decodes the message, wraps the reply callback in a MethodResult and hands both to the handler.
 * Success, error and not-implemented answers all end in MethodResult::send, where a flag shared by
 * the copies lets one answer through.
 */
#include "wire/method_channel.h"

#include <cassert>

namespace wire {

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
}

void MethodResult::respond(const MethodResponse& response) { send(response); }

void MethodResult::respond(MethodResponse&& response) { send(std::move(response)); }

template <class Response>
void MethodResult::send(Response&& response) {
    // The exchange sets the flag and reads its old value in one step, so of two answers just one
    // sees false. The flag is set even when the reply function is empty.
    if (state_->answered.exchange(true)) {
        assert(!"a method call was answered twice");
        return;
    }
    BinaryReply reply = std::move(state_->reply);
    if (!reply) return;
    Bytes bytes;
    try {
        bytes = StandardCodec::encodeResponse(std::forward<Response>(response));
    } catch (const EncodeError& e) {
        // An answer the other side could not read is answered as what it is: an error.
        bytes = StandardCodec::encodeResponse(MethodError{"encode-error", e.what(), {}});
    }
    reply(std::move(bytes));
}

void MethodResult::success(Value value) { respond(std::move(value)); }

void MethodResult::error(std::string code, std::optional<std::string> message, Value details) {
    respond(MethodError{std::move(code), std::move(message), std::move(details)});
}

void MethodResult::notImplemented() { respond(NotImplemented{}); }

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::invokeMethod(std::string method, Value arguments, ResponseCallback done) {
    // An EncodeError from here reaches the caller before anything is sent, and `done` then does
    // not run.
    Bytes message = StandardCodec::encodeMethodCall({std::move(method), std::move(arguments)});
    messenger_.send(name_, std::move(message), [done = std::move(done)](std::optional<Bytes> reply) {
        if (!done) return;
        if (!reply) return done(NotImplemented{});
        MethodResponse response;
        try {
            response = StandardCodec::decodeResponse(*reply);
        } catch (const DecodeError& e) {
            response = MethodError{"decode-error", e.what(), {}};
        }
        // Called outside the try, so a DecodeError thrown by `done` itself does not make it run a
        // second time.
        done(std::move(response));
    });
}

void MethodChannel::invokeMethodForReply(std::string method, Value arguments, BinaryReply done) {
    Bytes message = StandardCodec::encodeMethodCall({std::move(method), std::move(arguments)});
    messenger_.send(name_, std::move(message), std::move(done));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    // Wrapped in the lambda below, an empty handler would look like a real one to the messenger.
    if (!handler) return messenger_.setMessageHandler(name_, {});
    messenger_.setMessageHandler(name_, [handler = std::move(handler)](const Bytes& message, BinaryReply reply) {
        // Made before decoding, so that a malformed call can still be answered.
        MethodResult result(std::move(reply));
        MethodCall call;
        try {
            call = StandardCodec::decodeMethodCall(message);
        } catch (const DecodeError& e) {
            return result.error("decode-error", e.what());
        }
        handler(call, result);
    });
}

}  // namespace wire
