#pragma once
// COMMController: the transport over a serial port ("COMn", see platform/win32/comports.h).

#include "engine/devices/xcontroller.h"

class COMMController : public XController {
public:
    // The port numbers a serial port name may carry.
    static constexpr int first_port = 1;
    static constexpr int last_port = 256;

    COMMController() = default;
    bool write_raw(const BYTE* buffer, DWORD n, DWORD* count) override;
    ~COMMController() override;
    bool open(const char* device_name) override;
    void close() override;
    bool read(BYTE* buffer, DWORD n, DWORD* count) override;
    bool set_timeouts(DWORD read_interval, DWORD read_multiplier, DWORD read_constant, DWORD write_multiplier,
                      DWORD write_constant) override;
    bool escape(DWORD code) override;
    bool purge() override;
    bool handle_valid() const override;
    DWORD modem_status() override;
    // The serial ports present, in ascending order of their numbers. A name that does not begin
    // with "COM" is passed over; a number outside 1..256 ends the list, the ports before it stay.
    void enumerate() override;
    HANDLE native_handle() const override { return port; }
    BYTE kind() const override { return 1; }
    const char* type_name() const override { return "COMMController"; }

private:
    // GetCommState into `line` and SetCommState from it; a failure is reported, naming the caller.
    bool read_state(const char* caller) override;
    bool write_state(const char* caller) override;

    COMMTIMEOUTS timeouts{};
    std::atomic<HANDLE> port{INVALID_HANDLE_VALUE};
};
