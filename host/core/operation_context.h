#pragma once

#include <cstdint>
#include <string_view>

namespace velarin {

// What a running operation may ask of the channel handler. Safe from any queue.
class OperationContext {
public:
    virtual ~OperationContext() = default;
    // True once the current operation has been asked to stop; it then answers with what it has.
    virtual bool isCancelled() const = 0;
    // Reports progress; ordinary events are throttled, forced ones always go out.
    virtual void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                          bool force) = 0;
};

}  // namespace velarin
