#pragma once

#include <QObject>

#include "wire/executor.h"

namespace velarin {

// The main queue on Qt's event loop: posted tasks run on the thread that created this object, in order.
// Tasks still queued when it is destroyed are dropped.
class QtMainQueue final : public wire::Executor {
public:
    QtMainQueue();
    void post(wire::Task task) override;

private:
    QObject context_;
};

}  // namespace velarin
