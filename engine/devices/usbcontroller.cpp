/*
 * Drives an FTDI converter as an XController through the FT_W32 calls, on a handle held in an
 * atomic so that two threads can close it. The constructor subscribes to USB removal notices.
 * Their callback makes an open transport probe its device with check_alive(), and a device that
 * fails the probe is reset and its handle closed through close_handle(). close() and
 * close_handle() each take the handle by an atomic swap, so only one of them ever calls FT_Close
 * on a given handle.
 */
#include "engine/devices/usbcontroller.h"

#include "engine/core/report.h"
#include "platform/win32/devicechange.h"

#include <memory>

USBController::USBController() {
    register_notification();
}

USBController::~USBController() {
    unregister_notification();
    USBController::close();
}

bool USBController::register_notification() {
    // Subscribes only once; a subscription of 0 counts as failure.
    if (notification == 0)
        notification = tvx::win32::subscribe_usb_removal([this] {
            if (is_open()) check_alive();
        });
    return notification != 0;
}

void USBController::unregister_notification() {
    if (notification != 0) tvx::win32::unsubscribe_usb_removal(notification);
    notification = 0;
}

bool USBController::write_raw(const BYTE* buffer, DWORD n, DWORD* count) {
    DWORD written = 0;
    FT_W32_WriteFile(handle, buffer, n, &written, nullptr);
    if (count) *count = written;
    // Success is judged by the written count, not by FT_W32_WriteFile's result.
    return written == n;
}

bool USBController::open(const char* device_name) {
    if (!XController::open(device_name)) return false;
    char first[FT_DESCRIPTION_SIZE] = {};
    FT_ListDevices(nullptr, first, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    // The stored name is opened as a device description, not shared; the transport counts as open
    // only after set_line().
    handle = FT_W32_CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FT_OPEN_BY_DESCRIPTION, nullptr);
    return handle_valid();
}

void USBController::reset_device() {
    if (handle_valid()) FT_ResetDevice(handle);
}

void USBController::close() {
    XController::close();
    // The swap hands the old handle to one closer only, so a removal check running at the same
    // time finds it invalid and does nothing.
    const FT_HANDLE old = handle.exchange(INVALID_HANDLE_VALUE);
    if (old != INVALID_HANDLE_VALUE) FT_Close(old);
}

void USBController::close_handle(FT_HANDLE expected) {
    FT_HANDLE current = expected;
    if (!handle.compare_exchange_strong(current, INVALID_HANDLE_VALUE)) return;
    opened = 0;
    FT_Close(expected);
}

bool USBController::read(BYTE* buffer, DWORD n, DWORD* count) {
    if (!XController::read(buffer, n, count)) return false;
    DWORD got = 0;
    // The base call has already cleared count and failed on an invalid handle; true only when all
    // n bytes came within the time-outs.
    const BOOL ok = FT_W32_ReadFile(handle, buffer, n, &got, nullptr);
    if (count) *count = got;
    return ok && got == n;
}

bool USBController::read_state(const char* caller) {
    if (FT_W32_GetCommState(handle, &line)) return true;
    tvx::core::report(type_name(), "FT_W32_GetCommState on \"%s\" failed in %s", name, caller);
    return false;
}

bool USBController::write_state(const char* caller) {
    if (FT_W32_SetCommState(handle, &line)) return true;
    tvx::core::report(type_name(), "FT_W32_SetCommState on \"%s\" failed in %s", name, caller);
    return false;
}

bool USBController::set_timeouts(DWORD ri, DWORD rm, DWORD rc, DWORD wm, DWORD wc) {
    if (!XController::set_timeouts(ri, rm, rc, wm, wc)) return false;
    // The base stores them first; with no valid handle it fails and nothing is applied.
    timeouts = {ri, rm, rc, wm, wc};
    return FT_W32_SetCommTimeouts(handle, &timeouts) != FALSE;
}

bool USBController::escape(DWORD code) {
    return handle_valid() && FT_W32_EscapeCommFunction(handle, code);
}

bool USBController::purge() {
    return handle_valid() && FT_W32_PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool USBController::handle_valid() const {
    return handle != INVALID_HANDLE_VALUE;
}

bool USBController::check_alive() {
    // The handle is read once, so the probe, the reset and close_handle() all act on the same one;
    // any answer but FT_IO_ERROR counts as alive.
    const FT_HANDLE probed = handle;
    if (probed == INVALID_HANDLE_VALUE) return false;
    BYTE none = 0;
    DWORD got = 0;
    if (FT_Read(probed, &none, 0, &got) != FT_IO_ERROR) return true;
    FT_ResetPort(probed);
    close_handle(probed);
    return false;
}

DWORD USBController::modem_status() {
    DWORD status = 0;
    if (!handle_valid() || !FT_W32_GetCommModemStatus(handle, &status)) return 0;
    return status;
}

void USBController::enumerate() {
    XController::enumerate();
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK || count == 0) return;
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<char*> table;
    for (DWORD i = 0; i < count; ++i) {
        buffers.push_back(std::make_unique<char[]>(FT_DESCRIPTION_SIZE));
        table.push_back(buffers.back().get());
    }
    // The pointer table ends in null, as FT_LIST_ALL takes it, with one buffer for each device
    // counted just before.
    table.push_back(nullptr);
    const bool was_open = handle_valid();
    if (was_open) close();
    DWORD listed = 0;
    const FT_STATUS status = FT_ListDevices(table.data(), &listed, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION);
    if (was_open) reopen();
    if (status != FT_OK) return;
    for (DWORD i = 0; i < listed && i < count; ++i) {
        // Each description is cut so that it ends in a terminator, and no more entries are read
        // than there are buffers, even if the driver lists more.
        buffers[i][FT_DESCRIPTION_SIZE - 1] = 0;
        add_device(buffers[i].get());
    }
}
