#include "wire/messenger.h"

namespace wire {

InProcessMessenger::InProcessMessenger(Executor& mainQueue) : host_(mainQueue), ui_(mainQueue) {
    host_.peer = &ui_;
    ui_.peer = &host_;
}

void InProcessMessenger::End::send(const std::string& channel, Bytes message, BinaryReply reply) {
    main_.post([peer = peer, channel, message = std::move(message), reply = std::move(reply)] {
        peer->deliver(channel, message, reply);
    });
}

void InProcessMessenger::End::setMessageHandler(const std::string& channel, BinaryHandler handler) {
    if (handler) handlers_[channel] = std::move(handler);
    else handlers_.erase(channel);
}

void InProcessMessenger::End::deliver(const std::string& channel, const Bytes& message,
                                      const BinaryReply& reply) {
    BinaryReply answer = reply ? reply : [](std::optional<Bytes>) {};
    auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
        answer(std::nullopt);
        return;
    }
    // A copy, so that a handler may replace itself while it runs.
    BinaryHandler handler = it->second;
    handler(message, std::move(answer));
}

}  // namespace wire
