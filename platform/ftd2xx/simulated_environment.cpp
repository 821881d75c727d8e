// TARVEX_SIMULATED_DEVICES: simulated devices for a person trying the program without hardware.

#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/simulated_radar.h"

#include <cstdlib>
#include <sstream>

namespace tvx::ftd2xx {

namespace {

// A vehicle passes every six seconds, each a little faster than the one before, up to 95 km/h.
radar_speeds passing_traffic() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    const long cycle = elapsed / 6000;
    const bool passing = elapsed % 6000 < 4000;
    return {passing ? int(45 + 10 * (cycle % 6)) : 0, 0, 60};
}

} // namespace

void register_simulated_devices_from_environment() {
    const char* value = std::getenv("TARVEX_SIMULATED_DEVICES");
    if (!value) return;
    std::istringstream list(value);
    bool radar = false;
    for (std::string name; std::getline(list, name, ',');) {
        std::shared_ptr<virtual_device> device;
        if ((name == "sorvan" || name == "dravel") && !radar) {
            auto r = name == "sorvan"
                         ? std::shared_ptr<simulated_radar>(std::make_shared<simulated_sorvan>())
                         : std::shared_ptr<simulated_radar>(std::make_shared<simulated_dravel>());
            r->set_speed_source(passing_traffic);
            device = r;
            radar = true;
        } else if (name == "lens") {
            device = std::make_shared<simulated_lens>();
        }
        if (device) register_device(std::move(device));
    }
}

} // namespace tvx::ftd2xx
