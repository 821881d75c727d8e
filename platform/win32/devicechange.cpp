#include "platform/win32/devicechange.h"

#include "platform/win32/threads.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace tvx::win32 {

namespace {

class udev_watch {
public:
    udev_watch() {
        udev_ = udev_new();
        if (!udev_) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0 || pipe(wake_) != 0) {
            release();
            return;
        }
        thread_ = std::thread([this] {
            tvx::win32::name_this_thread("usb-watch");
            watch();
        });
    }
    ~udev_watch() {
        if (thread_.joinable()) {
            const char stop = 1;
            (void)!write(wake_[1], &stop, 1);
            thread_.join();
        }
        release();
    }

private:
    void watch() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (!device) continue;
            const char* action = udev_device_get_action(device);
            const bool removed = action && std::strcmp(action, "remove") == 0;
            udev_device_unref(device);
            if (removed) notify_usb_removal();
        }
    }
    void release() {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        monitor_ = nullptr;
        udev_ = nullptr;
        for (int& fd : wake_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

struct subscribers {
    std::mutex lock;
    std::condition_variable idle;
    std::map<int, usb_removal_fn> callbacks;
    int next_token = 1;
    int running = 0; // token whose callback is running, 0 when none
    std::thread::id running_on;
    std::recursive_mutex delivery;
    notice_dispatcher dispatcher;
};

// Never destroyed: holders of the main unit's globals (the lens link) unsubscribe at exit, after every
// function-local static made later than them has gone.
subscribers& registry() {
    static auto* s = new subscribers;
    return *s;
}

void deliver() {
    subscribers& s = registry();
    // One delivery at a time, so that `running` names the one callback that may be under way.
    std::lock_guard one_at_a_time(s.delivery);
    std::unique_lock guard(s.lock);
    std::map<int, usb_removal_fn> snapshot = s.callbacks;
    // A callback that throws must not keep its token marked running (its unsubscribe would wait for
    // ever) nor rob the later subscribers of the notice: the first exception is passed on at the end.
    std::exception_ptr failure;
    for (auto& [token, fn] : snapshot) {
        if (!s.callbacks.count(token)) continue;
        const int outer = s.running; // a delivery raised from inside a callback
        s.running = token;
        s.running_on = std::this_thread::get_id();
        guard.unlock();
        try {
            fn();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        guard.lock();
        s.running = outer;
        s.idle.notify_all();
    }
    guard.unlock();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

int subscribe_usb_removal(usb_removal_fn fn) {
    subscribers& s = registry(); // made first, so that it outlives the watch thread
    static udev_watch watch;
    std::lock_guard guard(s.lock);
    const int token = s.next_token++;
    s.callbacks.emplace(token, std::move(fn));
    return token;
}

void unsubscribe_usb_removal(int token) {
    subscribers& s = registry();
    std::unique_lock guard(s.lock);
    s.callbacks.erase(token);
    s.idle.wait(guard, [&] { return s.running != token || s.running_on == std::this_thread::get_id(); });
}

void notify_usb_removal() {
    notice_dispatcher dispatcher;
    {
        subscribers& s = registry();
        std::lock_guard guard(s.lock);
        dispatcher = s.dispatcher;
    }
    if (dispatcher)
        dispatcher(deliver);
    else
        deliver();
}

void set_notice_dispatcher(notice_dispatcher dispatcher) {
    subscribers& s = registry();
    std::lock_guard guard(s.lock);
    s.dispatcher = std::move(dispatcher);
}

} // namespace tvx::win32
