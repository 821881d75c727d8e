#pragma once
// Simulated devices registered for one test.

#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/simulated_radar.h"

#include <memory>

namespace tvx::test {

// Registers the device for the life of the guard.
template <class Device> class registered {
public:
    registered() : device(std::make_shared<Device>()) { ftd2xx::register_device(device); }
    ~registered() { ftd2xx::unregister_device(device); }
    Device* operator->() const { return device.get(); }
    std::shared_ptr<Device> device;
};

} // namespace tvx::test
