#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "wire/messenger.h"
#include "wire/standard_codec.h"

namespace wire {

// Sends one event to the listening side. Call on the main thread.
using EventSink = std::function<void(const Value& event)>;

// The producing side's view of a stream: told when the other side starts and stops listening.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // Answers an error to refuse the subscription, nothing to accept it.
    virtual std::optional<MethodError> onListen(const Value& arguments, EventSink sink) = 0;
    virtual std::optional<MethodError> onCancel(const Value& arguments) = 0;
};

class EventSubscription;

// A stream of events from the other side of a messenger. On the producing side, setStreamHandler();
// on the consuming side, listen(): any number of listeners share one subscription, which is opened by
// the first listener and closed when the last one leaves.
class EventChannel {
public:
    EventChannel(BinaryMessenger& messenger, std::string name);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    // Producing side. The handler must outlive its registration; nullptr removes it.
    void setStreamHandler(StreamHandler* handler);

    // Consuming side. `onEvent` runs on the main queue for every event until the subscription ends.
    EventSubscription listen(std::function<void(const Value&)> onEvent);

private:
    friend class EventSubscription;
    struct Listeners;

    BinaryMessenger& messenger_;
    std::string name_;
    std::shared_ptr<Listeners> listeners_;
};

// One listener's membership in a broadcast stream; leaving happens on destruction or cancel().
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    ~EventSubscription();

    void cancel();

private:
    friend class EventChannel;
    EventSubscription(EventChannel* channel, int id) : channel_(channel), id_(id) {}

    EventChannel* channel_ = nullptr;
    int id_ = 0;
};

}  // namespace wire
