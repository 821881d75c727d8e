/*
 * Keeps the last reason reported for each (device, step) pair under a mutex. failed logs only new
 * or changed reasons, and succeeded forgets the pair.
 */
#include "platform/ftd2xx/open_faults.h"

#include "platform/win32/report.h"

namespace tvx::ftd2xx {

void open_faults::failed(const std::string& device, const std::string& step, const std::string& reason) {
    {
        std::lock_guard guard(lock_);
        auto [entry, fresh] = told_.try_emplace({device, step}, reason);
        if (!fresh && entry->second == reason) return;
        entry->second = reason;
    }
    // The report is made outside the lock, so logging does not block other callers.
    win32::report("ftd2xx", "%s: %s: %s", device.c_str(), step.c_str(), reason.c_str());
}

void open_faults::succeeded(const std::string& device, const std::string& step) {
    std::lock_guard guard(lock_);
    told_.erase({device, step});
}

} // namespace tvx::ftd2xx
