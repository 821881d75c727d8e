#pragma once
// USB removal notices, in place of the device-change broadcast to a window. Real devices are
// watched through the udev monitor (started on the first subscription); simulated devices raise
// the same notice when they are unplugged.

#include <functional>

namespace tvx::win32 {

using usb_removal_fn = std::function<void()>;

// Calls `fn` after every USB device removal until unsubscribed. Returns a token for unsubscribing.
int subscribe_usb_removal(usb_removal_fn fn);

// Stops the deliveries to that subscriber. When it returns the callback is not running on another
// thread and will not run again, so its owner may be destroyed.
void unsubscribe_usb_removal(int token);

// Announces that a USB device was removed. A subscriber that throws does not keep the notice from
// the others; the first exception is passed on once every subscriber has heard it.
void notify_usb_removal();

// Runs a delivery on the thread of the window layer: the dispatcher receives a task and must run
// it later on that thread. Without a dispatcher, the subscribers are called at once on the thread
// that raised the notice. An empty function removes the dispatcher.
using notice_dispatcher = std::function<void(std::function<void()> task)>;
void set_notice_dispatcher(notice_dispatcher dispatcher);

} // namespace tvx::win32
