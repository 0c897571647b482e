#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/operation_context.h"
#include "host/channel/requests.h"
#include "protocol/methods.h"
#include "wire/value.h"

namespace velarin {

// The operations behind the channel methods. Each answers nothing when this build does not have it
// yet, and the caller then answers "not implemented". Answers are typed; the channel encodes them.
class Operations {
public:
    virtual ~Operations() = default;

    // Work queue.
    virtual std::optional<protocol::Answer> work(const WorkRequest&, OperationContext&) { return std::nullopt; }
    // Info queue, possibly several at once.
    virtual std::optional<protocol::Answer> info(const InfoRequest&, OperationContext&) { return std::nullopt; }

    // Main thread. False when this build cannot do it.
    virtual bool revealPath(const std::string&) { return false; }
    virtual bool openPath(const std::string&) { return false; }
    // Starts the folder chooser; `done` later receives the chosen path, or nothing when cancelled.
    virtual bool pickFolder(std::function<void(std::optional<std::string>)> /*done*/) { return false; }
};

}  // namespace velarin
