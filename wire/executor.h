#pragma once

#include <functional>

namespace wire {

using Task = std::function<void()>;

// Something that runs tasks later. post() is safe from any thread and never runs the task inline.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(Task task) = 0;
};

}  // namespace wire
