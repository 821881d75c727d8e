/*
 * Applies a device's link settings to a transport, the line first and then the time-outs, and
 * passes on neither call's result.
 */
#include "engine/devices/link_settings.h"

#include "engine/devices/xcontroller.h"

namespace tvx::devices {

void set_link(XController& link, const link_settings& settings) {
    link.set_line(settings.baud, settings.parity, settings.stop_bits);
    link.set_timeouts(settings.read_interval, settings.read_multiplier, settings.read_constant,
                      settings.write_multiplier, settings.write_constant);
}

} // namespace tvx::devices
