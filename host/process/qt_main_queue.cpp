/*
 * Queues every task, even one posted from the receiving thread itself.
 */
#include "host/process/qt_main_queue.h"

#include <QMetaObject>

namespace velarin {

QtMainQueue::QtMainQueue() = default;

void QtMainQueue::post(wire::Task task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace velarin
