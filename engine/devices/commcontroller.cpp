/*
 * Drives a serial port through the system's file and communication calls. Each override of
 * XController first calls the base version and goes on only if it agrees (open, read,
 * set_timeouts), or first checks that the port handle is valid (escape, purge, modem_status). The
 * handle is held in an atomic and swapped out on close, so it is closed only once. The line
 * settings go through `line` in read_state and write_state.
 */
#include "engine/devices/commcontroller.h"

#include "engine/core/report.h"
#include "platform/win32/comports.h"
#include "platform/win32/files.h"
#include "platform/win32/serial.h"

#include <cstdlib>
#include <strings.h>

// Closes the port so that the handle does not outlive the object; the base close runs as part of
// it.
COMMController::~COMMController() {
    COMMController::close();
}

// True only when all n bytes went out; `count` gets the number written even when the write falls
// short or fails.
bool COMMController::write_raw(const BYTE* buffer, DWORD n, DWORD* count) {
    DWORD written = 0;
    const BOOL ok = WriteFile(port, buffer, n, &written, nullptr);
    if (count) *count = written;
    return ok && written == n;
}

bool COMMController::open(const char* device_name) {
    if (!XController::open(device_name)) return false;
    // Share mode 0 opens the port exclusively: the open fails while another handle holds it.
    port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    return handle_valid();
}

void COMMController::close() {
    XController::close();
    // The exchange hands the old handle to one caller, so a second close finds
    // INVALID_HANDLE_VALUE and closes nothing.
    const HANDLE old = port.exchange(INVALID_HANDLE_VALUE);
    if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
}

bool COMMController::read(BYTE* buffer, DWORD n, DWORD* count) {
    // The base read acts as a gate; when it refuses, the port is not read and `count` is left as
    // it was.
    if (!XController::read(buffer, n, count)) return false;
    DWORD got = 0;
    const BOOL ok = ReadFile(port, buffer, n, &got, nullptr);
    if (count) *count = got;
    return ok && got == n;
}

bool COMMController::read_state(const char* caller) {
    if (GetCommState(port, &line)) return true;
    tvx::core::report(type_name(), "GetCommState on \"%s\" failed in %s (error %u)", name, caller,
                      unsigned(GetLastError()));
    return false;
}

bool COMMController::write_state(const char* caller) {
    if (SetCommState(port, &line)) return true;
    tvx::core::report(type_name(), "SetCommState on \"%s\" failed in %s (error %u)", name, caller,
                      unsigned(GetLastError()));
    return false;
}

bool COMMController::set_timeouts(DWORD ri, DWORD rm, DWORD rc, DWORD wm, DWORD wc) {
    if (!XController::set_timeouts(ri, rm, rc, wm, wc)) return false;
    // The values are kept even when SetCommTimeouts then fails.
    timeouts = {ri, rm, rc, wm, wc};
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

bool COMMController::escape(DWORD code) {
    return handle_valid() && EscapeCommFunction(port, code);
}

bool COMMController::purge() {
    // Aborts pending writes and empties both the transmit and the receive buffers; a pending read
    // is not aborted.
    return handle_valid() && PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool COMMController::handle_valid() const {
    return port != INVALID_HANDLE_VALUE;
}

DWORD COMMController::modem_status() {
    DWORD status = 0;
    // A failure also gives 0, so it cannot be told apart from a state with every modem line off.
    if (!handle_valid() || !GetCommModemStatus(port, &status)) return 0;
    return status;
}

void COMMController::enumerate() {
    XController::enumerate();
    for (const std::string& port_name : tvx::win32::com_port_names()) {
        if (strncasecmp(port_name.c_str(), "com", 3) != 0) continue;
        // atoi stops at the first non-digit, and a name with no digits gives 0, which ends the
        // loop.
        const int number = std::atoi(port_name.c_str() + 3);
        // break, not continue: "COM257" ends the list, and the ports already added stay.
        if (number < first_port || number > last_port) break;
        add_device(port_name.c_str());
    }
}
