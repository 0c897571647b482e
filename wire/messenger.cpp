#include "wire/messenger.h"

namespace wire {

InProcessMessenger::InProcessMessenger(Executor& mainQueue) : host_(mainQueue), ui_(mainQueue) {
    host_.peer = &ui_;
    ui_.peer = &host_;
    host_.alive = alive_;
    ui_.alive = alive_;
}

void InProcessMessenger::End::send(const std::string& channel, Bytes message, BinaryReply reply) {
    main_.post([peer = peer, alive = alive, channel, message = std::move(message), reply = std::move(reply)] {
        if (!alive.expired()) peer->deliver(channel, message, reply);
    });
}

void InProcessMessenger::End::setMessageHandler(const std::string& channel, BinaryHandler handler) {
    if (handler) handlers_[channel] = std::move(handler);
    else handlers_.erase(channel);
}

void InProcessMessenger::End::deliver(const std::string& channel, const Bytes& message,
                                      const BinaryReply& reply) {
    // Replies take one trip through the main queue, as messages do, so that a reply never overtakes a
    // message the other side sent before it (an operation's last event arrives before its answer).
    BinaryReply answer = [main = &main_, alive = alive, reply](std::optional<Bytes> bytes) {
        if (!reply || alive.expired()) return;
        // Moved on, not copied: a reply may be an answer of hundreds of megabytes.
        main->post([reply, alive, bytes = std::move(bytes)]() mutable {
            if (!alive.expired()) reply(std::move(bytes));
        });
    };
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
