#pragma once
// What the D2XX calls need from one open device, whichever backend serves it.

#include "platform/win32/comm_io.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvx::ftd2xx {

class device_port {
public:
    virtual ~device_port() = default;

    // As tvx::win32::read_some_fn: bytes read, 0 at the deadline, -1 when the device is gone.
    virtual long read_some(BYTE* buffer, DWORD n, win32::comm_deadline deadline) = 0;
    // Bytes written before the deadline, -1 when the device is gone.
    virtual long write(const BYTE* buffer, DWORD n, win32::comm_deadline deadline) = 0;
    // Baud rate, byte size, parity, stop bits, DTR and RTS control of the DCB.
    virtual bool set_line(const DCB& dcb) = 0;
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;
    // PURGE_* flags.
    virtual bool purge(DWORD flags) = 0;
    // MS_* bits, none when the device is gone.
    virtual std::optional<DWORD> modem_status() = 0;
    // Asks the device whether it is still there.
    virtual bool alive() = 0;
    virtual bool reset() = 0;
    // Ends the link; calls still running on other threads return failures.
    virtual void close() = 0;
};

// A family of devices found and opened by description.
class device_backend {
public:
    virtual ~device_backend() = default;
    virtual std::vector<std::string> descriptions() = 0;
    // Null when no such device is there or it is already open.
    virtual std::unique_ptr<device_port> open(const std::string& description) = 0;
};

device_backend& libftdi_backend();
device_backend& simulated_backend();

} // namespace tvx::ftd2xx
