#pragma once
// The line and the time-outs that a device's protocol sets on its byte transport, and setting them.

#include "platform/win32/comm.h"
#include "platform/win32/types.h"

class XController;

namespace tvx::devices {

// The line and the time-outs (ms), in the order of XController::set_line and set_timeouts.
struct link_settings {
    int baud;
    BYTE parity;
    BYTE stop_bits;
    DWORD read_interval;
    DWORD read_multiplier;
    DWORD read_constant;
    DWORD write_multiplier;
    DWORD write_constant;
};

// Sets the line and then the time-outs on the transport.
void set_link(XController& link, const link_settings& settings);

} // namespace tvx::devices
