#pragma once
// COMMController: the transport over a serial port ("COMn", see platform/win32/comports.h).

#include "engine/devices/xcontroller.h"

class COMMController : public XController {
public:
    COMMController() = default;
    bool write_raw(const BYTE* buffer, DWORD n, DWORD* count) override;
    ~COMMController() override;
    bool open(const char* device_name) override;
    void close() override;
    bool read(BYTE* buffer, DWORD n, DWORD* count) override;
    bool set_line(int baud, BYTE parity, BYTE stop_bits) override;
    bool set_timeouts(DWORD read_interval, DWORD read_multiplier, DWORD read_constant, DWORD write_multiplier,
                      DWORD write_constant) override;
    bool escape(DWORD code) override;
    bool purge() override;
    bool handle_valid() const override;
    DWORD modem_status() override;
    void set_dtr_control(int value) override;
    void set_rts_control(int value) override;
    bool dtr_control() override;
    bool rts_control() override;
    // The serial ports present, in ascending order of their numbers; names that are not "COM" and
    // a number in 1..256 are passed over.
    void enumerate() override;
    HANDLE native_handle() const override { return port; }
    BYTE kind() const override { return 1; }
    const char* type_name() const override { return "COMMController"; }

private:
    // GetCommState into `line` and SetCommState from it; a failure is reported, naming the caller.
    bool read_state(const char* caller);
    bool write_state(const char* caller);

    DCB line{};
    COMMTIMEOUTS timeouts{};
    std::atomic<HANDLE> port{INVALID_HANDLE_VALUE};
};
