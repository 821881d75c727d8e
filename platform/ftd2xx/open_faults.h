#pragma once
// Why a converter cannot be reached, told once per device and outage: the radar and the lens look for
// their converters every second, and a fault that lasts must not fill the log. A line goes through the
// report seam as "ftd2xx: <device>: <what failed>: <reason>"; the same fault of the same device is told
// again only after that step has once succeeded for it, or with another reason.

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tvx::ftd2xx {

class open_faults {
public:
    // `step` names what failed ("cannot open it"); `reason` is the driver's own text.
    void failed(const std::string& device, const std::string& step, const std::string& reason);
    // The step worked for the device: its outage, if any, is over.
    void succeeded(const std::string& device, const std::string& step);

private:
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> told_; // (device, step) -> reason
};

} // namespace tvx::ftd2xx
