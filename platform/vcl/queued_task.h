#pragma once
// Work handed from any thread to the thread of a Qt object, through that thread's event queue.

#include <QObject>
#include <functional>

namespace vcl {

// Queues `task` to run in the event loop of `receiver`'s thread and returns at once, also when
// called on that thread. What the calling thread did before the call happens before the task runs.
void queue_task(QObject* receiver, std::function<void()> task);

} // namespace vcl
