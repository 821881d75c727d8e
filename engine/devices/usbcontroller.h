#pragma once
// USBController: the transport over an FTDI converter, opened by its device description
// ("USB Radar 'Sorvan'", "USB Camera Lens Control"). While it exists it listens for USB removal
// notices (platform/win32/devicechange.h): after a removal, an open transport asks its device
// whether it is still there and closes itself when it is gone.

#include "engine/devices/xcontroller.h"
#include "platform/ftd2xx/ftd2xx.h"

class USBController : public XController {
public:
    USBController();
    bool write_raw(const BYTE* buffer, DWORD n, DWORD* count) override;
    ~USBController() override;
    bool open(const char* device_name) override;
    void reset_device() override;
    void close() override;
    bool read(BYTE* buffer, DWORD n, DWORD* count) override;
    bool set_timeouts(DWORD read_interval, DWORD read_multiplier, DWORD read_constant, DWORD write_multiplier,
                      DWORD write_constant) override;
    bool escape(DWORD code) override;
    bool purge() override;
    bool handle_valid() const override;
    // A zero-byte read: a device that answers FT_IO_ERROR is reset and the transport closed.
    bool check_alive() override;
    DWORD modem_status() override;
    // The descriptions of the FTDI devices present, in the driver's order. An open transport is
    // closed for the listing and reopened after it.
    void enumerate() override;
    HANDLE native_handle() const override { return handle; }
    BYTE kind() const override { return 2; }
    const char* type_name() const override { return "USBController"; }

    // Starts and stops listening for removal notices; the constructor and destructor call them.
    bool register_notification();
    void unregister_notification();

private:
    // FT_W32_GetCommState into `line` and FT_W32_SetCommState from it; a failure is reported, naming
    // the caller.
    bool read_state(const char* caller) override;
    bool write_state(const char* caller) override;
    // Closes the handle only when it is still `expected`, so that a late removal check cannot close
    // a link that the polling thread has opened again meanwhile.
    void close_handle(FT_HANDLE expected);

    FTTIMEOUTS timeouts{};
    std::atomic<FT_HANDLE> handle{INVALID_HANDLE_VALUE};
    int notification = 0; // removal subscription, 0 when none
};
