#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "wire/executor.h"
#include "wire/standard_codec.h"

namespace wire {

// Called once with the other side's reply, or with nothing when no handler listens on the channel.
using BinaryReply = std::function<void(std::optional<Bytes>)>;
using BinaryHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

// One side's end of the channel transport. Used on the main thread only.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Delivers `message` to the other side's handler for `channel`, later, on the main queue.
    virtual void send(const std::string& channel, Bytes message, BinaryReply reply = {}) = 0;
    // Replaces this side's handler for `channel`; an empty handler removes it.
    virtual void setMessageHandler(const std::string& channel, BinaryHandler handler) = 0;
};

// The host's end and the UI's end of one in-process transport. Messages are queued on the main queue,
// and so are replies: a send never runs the other side inline, and what one side sends (messages and
// replies alike) arrives in the order sent.
class InProcessMessenger {
public:
    explicit InProcessMessenger(Executor& mainQueue);
    InProcessMessenger(const InProcessMessenger&) = delete;
    InProcessMessenger& operator=(const InProcessMessenger&) = delete;

    BinaryMessenger& host() { return host_; }
    BinaryMessenger& ui() { return ui_; }

private:
    class End final : public BinaryMessenger {
    public:
        End(Executor& mainQueue) : main_(mainQueue) {}
        void send(const std::string& channel, Bytes message, BinaryReply reply) override;
        void setMessageHandler(const std::string& channel, BinaryHandler handler) override;

        End* peer = nullptr;
        std::weak_ptr<void> alive;  // expires with the messenger

    private:
        void deliver(const std::string& channel, const Bytes& message, const BinaryReply& reply);

        Executor& main_;
        std::map<std::string, BinaryHandler, std::less<>> handlers_;
    };

    // Tasks still queued when the messenger goes away find this expired and do nothing.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
    End host_;
    End ui_;
};

}  // namespace wire
