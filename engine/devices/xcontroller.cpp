/*
 * Holds what every transport shares: the stored name and line, the time-outs, the device list and
 * the paced write. The base methods store values and answer by handle_valid(), which is false
 * here, so a subclass calls them first and then acts on its device. opened is set only by
 * set_line() and cleared by close(); reopen() replays open() and set_line() from the stored
 * values.
 */
#include "engine/devices/xcontroller.h"

#include "platform/win32/ticks.h"

#include <cstring>

bool XController::open(const char* device_name) {
    close();
    // name_size 70 takes names of up to 69 characters.
    if (!device_name || std::strlen(device_name) >= name_size) return false;
    // reopen() passes the stored name itself.
    char copy[name_size];
    std::strcpy(copy, device_name);
    std::strcpy(name, copy);
    return true;
}

bool XController::reopen() {
    char stored[name_size];
    std::strcpy(stored, name);
    if (!open(stored)) return false;
    // The line stored by the last set_line() makes the transport open again.
    set_line(baud_rate, parity, stop_bits);
    return true;
}

void XController::close() {
    opened = 0;
}

bool XController::read(BYTE*, DWORD, DWORD* count) {
    if (count) *count = 0;
    return handle_valid();
}

bool XController::write(const BYTE* buffer, DWORD n, DWORD* count) {
    DWORD sent = 0;
    if (count) *count = 0;
    // busy refuses a second write while a paced one runs.
    if (!handle_valid() || busy) return false;
    if (!pacing) {
        const bool ok = write_raw(buffer, n, &sent);
        if (count) *count = sent;
        return ok && sent == n;
    }
    busy = 1;
    purge();
    bool late = false;
    while (is_open() && sent < n && !late) {
        // Each byte gets ms_per_byte from the start of its own wait, and with DSR off it waits in
        // 1 ms sleeps. The first byte past its deadline stops the write, and count then tells how
        // many bytes went.
        const DWORD deadline = GetTickCount() + ms_per_byte;
        for (;;) {
            if (!is_open()) break;
            if (dsr_on()) {
                DWORD one = 0;
                if (write_raw(buffer + sent, 1, &one) && one == 1) {
                    ++sent;
                    break;
                }
            } else {
                Sleep(1);
            }
            // Testing the signed difference keeps the result right across GetTickCount's wrap.
            if (LONG(GetTickCount() - deadline) > 0) {
                late = true;
                break;
            }
        }
    }
    busy = 0;
    if (count) *count = sent;
    return sent == n;
}

bool XController::set_line(int baud, BYTE line_parity, BYTE line_stop_bits) {
    // The line is stored before the handle is checked, so reopen() uses it even when this call
    // fails.
    baud_rate = baud;
    parity = line_parity;
    stop_bits = line_stop_bits;
    opened = handle_valid() ? 1 : 0;
    if (!opened) return false;
    set_timeouts(read_interval, read_multiplier, read_constant, write_multiplier, write_constant);
    escape(CLRDTR);
    // Without the device's state the line goes over the last one known.
    read_state("set_line");
    line.BaudRate = DWORD(baud);
    line.ByteSize = 8;
    line.Parity = line_parity;
    line.StopBits = line_stop_bits;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    return write_state("set_line");
}

bool XController::read_state(const char*) {
    return false;
}

bool XController::write_state(const char*) {
    return false;
}

void XController::set_dtr_control(int value) {
    read_state("set_dtr_control");
    // Only the two control bits are kept; for example, 6 becomes 2.
    line.fDtrControl = DWORD(value) & line_control_bits;
    write_state("set_dtr_control");
}

void XController::set_rts_control(int value) {
    read_state("set_rts_control");
    line.fRtsControl = DWORD(value) & line_control_bits;
    write_state("set_rts_control");
}

bool XController::dtr_control() {
    read_state("dtr_control");
    // Any nonzero control, handshake included, counts as on.
    return line.fDtrControl != 0;
}

bool XController::rts_control() {
    read_state("rts_control");
    return line.fRtsControl != 0;
}

bool XController::set_timeouts(DWORD ri, DWORD rm, DWORD rc, DWORD wm, DWORD wc) {
    read_interval = ri;
    read_multiplier = rm;
    read_constant = rc;
    write_multiplier = wm;
    write_constant = wc;
    return handle_valid();
}

bool XController::escape(DWORD) {
    return handle_valid();
}

bool XController::purge() {
    return handle_valid();
}

bool XController::is_open() const {
    // A handle closed by another thread makes the transport closed even before opened is cleared.
    return opened && handle_valid();
}

bool XController::dsr_on() {
    return (modem_status() & MS_DSR_ON) != 0;
}

void XController::enumerate() {
    devices.clear();
    cursor = 0;
}

const DEVNAME* XController::next_device() {
    if (cursor >= devices.size()) return nullptr;
    // The pointer points into the list, which the next enumerate() or add_device() may clear or
    // move.
    return &devices[cursor++];
}

void XController::set_pacing(bool pacing_on, DWORD ms_per_byte_limit) {
    pacing = pacing_on ? 1 : 0;
    ms_per_byte = ms_per_byte_limit;
}

void XController::add_device(const char* device) {
    DEVNAME entry{};
    // The zeroed entry keeps the copy terminated when the name is cut.
    std::strncpy(entry.name, device, sizeof entry.name - 1);
    devices.push_back(entry);
}
