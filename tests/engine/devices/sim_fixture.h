#pragma once
// Simulated devices registered for one test, and waiting on conditions with a generous limit.

#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/simulated_radar.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tvx::test {

// Registers the device for the life of the guard.
template <class Device> class registered {
public:
    registered() : device(std::make_shared<Device>()) { ftd2xx::register_device(device); }
    ~registered() { ftd2xx::unregister_device(device); }
    Device* operator->() const { return device.get(); }
    std::shared_ptr<Device> device;
};

// Polls `condition` until it holds or `limit` has passed; true when it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace tvx::test
