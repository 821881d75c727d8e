#include "platform/vcl/queued_task.h"

#include <QMetaObject>
#include <mutex>

namespace vcl {

namespace {

// Qt's event queue orders the hand-over with futex waits that ThreadSanitizer cannot see, so the
// task's captures would look written and read unordered. The queuing thread holds this lock until the
// task is queued, and the task takes it once before it runs, which shows the same order. Queuing never
// waits for the receiving thread, so the lock is held only briefly.
std::mutex handing_over;

} // namespace

void queue_task(QObject* receiver, std::function<void()> task) {
    std::lock_guard lock(handing_over);
    QMetaObject::invokeMethod(
        receiver,
        [task = std::move(task)] {
            { std::lock_guard seen(handing_over); }
            task();
        },
        Qt::QueuedConnection);
}

} // namespace vcl
