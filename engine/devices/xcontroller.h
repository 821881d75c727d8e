#pragma once
// XController: the byte link the radar and the lens talk through. A transport is made closed, opened
// on a device name with open(), and counts as open (is_open) only once set_line() has set the line on
// the open device. close() ends it; reopen() opens the stored name and sets the stored line again.
// Every operation reports failure by false (or an empty list, or a zero modem status); none throws.
// Reads and writes follow the time-outs last given to set_timeouts().
//
// One thread does the I/O of a transport. Another thread may close it (a USB removal notice) while
// that I/O runs: the call then fails, and the transport stays closed.

#include "engine/devices/devname.h"
#include "platform/win32/comm.h"

#include <atomic>
#include <vector>

class XController {
public:
    // Longest device name open() accepts, terminator included.
    static constexpr std::size_t name_size = 70;
    // The line of a new transport until set_line(): 115200 baud, no parity, one stop bit.
    static constexpr int initial_baud = 115200;

    XController() = default;
    XController(const XController&) = delete;
    XController& operator=(const XController&) = delete;

    // One write of n bytes on the device; count = the bytes written; true when all went.
    virtual bool write_raw(const BYTE* buffer, DWORD n, DWORD* count) = 0;
    virtual ~XController() = default;
    // Closes, stores the name and opens the device; true when the native handle is valid. A null
    // name, or one of name_size bytes or more, fails and leaves the transport closed.
    virtual bool open(const char* device_name);
    // open() with the stored name, then set_line() with the stored line.
    virtual bool reopen();
    virtual void reset_device() {}
    virtual void close();
    // Reads n bytes; count = the bytes that arrived (also on failure); true only when all n did.
    virtual bool read(BYTE* buffer, DWORD n, DWORD* count);
    // Pacing off: one write_raw. Pacing on: byte by byte, each while DSR is on and within ms_per_byte.
    virtual bool write(const BYTE* buffer, DWORD n, DWORD* count);
    // Stores the line; when the handle is valid the transport becomes open, the stored time-outs are
    // applied, DTR is cleared, and the device's line state gets 8 data bits, the line, DTR and RTS
    // enabled. A device line state that cannot be read or written is reported (engine/core/report.h).
    // True only when the device took the new line state: a line that the device refused is not the
    // line the caller asked for, even though the transport now counts as open.
    virtual bool set_line(int baud, BYTE parity, BYTE stop_bits);
    // Stores the five time-outs (ms): read interval, read multiplier, read constant, write
    // multiplier, write constant; the subclass applies them to a valid handle.
    virtual bool set_timeouts(DWORD read_interval, DWORD read_multiplier, DWORD read_constant,
                              DWORD write_multiplier, DWORD write_constant);
    // An EscapeCommFunction code (SETDTR, CLRDTR, ...).
    virtual bool escape(DWORD code);
    // Drops pending input and output.
    virtual bool purge();
    virtual bool handle_valid() const { return false; }
    virtual bool is_open() const;
    // Asks the device whether it is still there; a USB device that is gone closes the transport.
    virtual bool check_alive() { return true; }
    virtual int baud() const { return baud_rate; }
    // MS_* bits, 0 when the handle is not valid.
    virtual DWORD modem_status() { return 0; }
    virtual bool dsr_on();
    // DTR or RTS control (DTR_CONTROL_*, RTS_CONTROL_*) on the device's line; a line state that
    // cannot be read or written is reported. The two tests give the last state known when the
    // device's cannot be read.
    virtual void set_dtr_control(int value);
    virtual void set_rts_control(int value);
    virtual bool dtr_control();
    virtual bool rts_control();
    // Rebuilds the device list; next_device() then walks it from the start.
    virtual void enumerate();
    // The entry at the cursor, then the cursor moves on; null past the end until the next enumerate().
    virtual const DEVNAME* next_device();
    virtual const char* device_name() const { return name; }
    virtual HANDLE native_handle() const = 0;
    virtual const std::vector<DEVNAME>& device_list() const { return devices; }
    virtual BYTE kind() const = 0;
    virtual const char* type_name() const = 0;

    void set_pacing(bool pacing_on, DWORD ms_per_byte_limit);

protected:
    // DTR and RTS control are two-bit fields of the line (DTR_CONTROL_*, RTS_CONTROL_*).
    static constexpr DWORD line_control_bits = 3;

    // The device's line state: read into `line`, and written from it. A failure is reported, naming
    // `caller`; a transport without a device has no state (both false, nothing reported).
    virtual bool read_state(const char* caller);
    virtual bool write_state(const char* caller);

    // Adds a name to the device list, cut to fit a DEVNAME.
    void add_device(const char* device);

    DCB line{}; // the device's line state as last read or written

    std::atomic<BYTE> opened{0};
    std::atomic<BYTE> busy{0};
    char name[name_size] = {};
    std::vector<DEVNAME> devices;
    DWORD cursor = 0;
    int baud_rate = initial_baud;
    BYTE parity = NOPARITY;
    BYTE stop_bits = ONESTOPBIT;
    DWORD read_interval = 10;
    DWORD read_multiplier = 1;
    DWORD read_constant = 50;
    DWORD write_multiplier = 1;
    DWORD write_constant = 50;
    DWORD ms_per_byte = 5;
    BYTE pacing = 1;
};
