/*
 * Runs both ends of a named event stream over a BinaryMessenger. The producing end turns incoming
 * "listen" and "cancel" calls into StreamHandler calls and hands out a sink that sends events
 * back. The consuming end fans each event out to a shared listener table. That table's emptiness
 * decides when "listen" and "cancel" are sent. Subscriptions hold a plain pointer to their
 * channel, so the channel must outlive them.
 */
#include "wire/event_channel.h"

#include <utility>
#include <vector>

namespace wire {

struct EventChannel::Listeners {
    std::map<int, std::function<void(const Value&)>> byId;
    int nextId = 1;

    void dispatch(const Value& event) {
        // Listeners may join or leave from inside a callback; visit those present at the start that remain.
        std::vector<int> ids;
        for (const auto& entry : byId) ids.push_back(entry.first);
        for (int id : ids) {
            auto it = byId.find(id);
            if (it == byId.end()) continue;
            // The copy keeps the function alive while it runs, even if it cancels its own
            // subscription and so erases its map entry.
            auto callback = it->second;
            callback(event);
        }
    }
};

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)), listeners_(std::make_shared<Listeners>()) {}

EventChannel::~EventChannel() {
    // A non-empty table means "listen" was sent and not yet taken back, so only then is "cancel"
    // owed.
    if (!listeners_->byId.empty()) {
        listeners_->byId.clear();
        messenger_.setMessageHandler(name_, {});
        messenger_.send(name_, StandardCodec::encodeMethodCall({"cancel", {}}));
    }
}

void EventChannel::setStreamHandler(StreamHandler* handler) {
    if (handler == nullptr) return messenger_.setMessageHandler(name_, {});
    messenger_.setMessageHandler(name_, [this, handler](const Bytes& message, BinaryReply reply) {
        MethodCall call;
        try {
            call = StandardCodec::decodeMethodCall(message);
        } catch (const DecodeError& e) {
            return reply(StandardCodec::encodeResponse(MethodError{"decode-error", e.what(), {}}));
        }
        std::optional<MethodError> refused;
        if (call.method == "listen") {
            BinaryMessenger* messenger = &messenger_;
            // The sink captures the messenger and a copy of the name rather than the channel, so
            // it depends only on the messenger's lifetime.
            EventSink sink = [messenger, name = name_](const Value& event) {
                messenger->send(name, StandardCodec::encodeResponse(event));
            };
            refused = handler->onListen(call.arguments, std::move(sink));
        } else if (call.method == "cancel") {
            refused = handler->onCancel(call.arguments);
        } else {
            return reply(StandardCodec::encodeResponse(NotImplemented{}));
        }
        reply(StandardCodec::encodeResponse(refused ? MethodResponse(*refused) : MethodResponse(Value())));
    });
}

EventSubscription EventChannel::listen(std::function<void(const Value&)> onEvent) {
    // Read before the insertion below, which would make the table non-empty.
    bool first = listeners_->byId.empty();
    int id = listeners_->nextId++;
    listeners_->byId.emplace(id, std::move(onEvent));
    if (first) {
        // The handler holds the table weakly, so it does not prolong its life. The lock below
        // keeps it alive through one dispatch.
        std::weak_ptr<Listeners> weak = listeners_;
        messenger_.setMessageHandler(name_, [weak](const Bytes& message, BinaryReply reply) {
            reply(std::nullopt);
            auto listeners = weak.lock();
            if (!listeners) return;
            try {
                MethodResponse event = StandardCodec::decodeResponse(message);
                if (const Value* value = std::get_if<Value>(&event)) listeners->dispatch(*value);
            } catch (const DecodeError&) {
                // A malformed event is dropped; the stream goes on.
            }
        });
        // Sent after the handler is installed, so an event that comes at once finds a listener.
        messenger_.send(name_, StandardCodec::encodeMethodCall({"listen", {}}));
    }
    return EventSubscription(this, id);
}

EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : channel_(std::exchange(other.channel_, nullptr)), id_(other.id_) {}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        channel_ = std::exchange(other.channel_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

EventSubscription::~EventSubscription() { cancel(); }

void EventSubscription::cancel() {
    // Clearing the pointer first makes a second cancel() do nothing.
    EventChannel* channel = std::exchange(channel_, nullptr);
    if (channel == nullptr) return;
    auto& byId = channel->listeners_->byId;
    // With ids 1 and 2 present, erasing 1 ends here; erasing 2 then empties the table and closes
    // the stream.
    if (byId.erase(id_) == 0 || !byId.empty()) return;
    channel->messenger_.setMessageHandler(channel->name_, {});
    channel->messenger_.send(channel->name_, StandardCodec::encodeMethodCall({"cancel", {}}));
}

}  // namespace wire

