#pragma once
// ILens: the motorised camera lens behind the FTDI converter "USB Camera Lens Control": zoom to
// the telephoto or wide end, stop the zoom where it is, autofocus, and step the focus by hand.
// The constructor connects and performs the presence handshake once; `present` tells whether the
// lens answered. Every console operation blocks for its exchange and then 200 ms, and reports
// nothing: a lens that is absent or silent costs only time. For the user-interface thread only.

#include "engine/core/holders.h"
#include "engine/devices/lens_frame.h"
#include "engine/devices/xcontroller.h"

#include <optional>

class ILens {
public:
    static constexpr const char* default_device = "USB Camera Lens Control";
    static constexpr WORD wide_position = 4096;
    static constexpr WORD tele_position = 6320;
    static constexpr WORD focus_step = 10;
    static constexpr DWORD command_pause_ms = 200;

    ILens();
    virtual ~ILens();
    ILens(const ILens&) = delete;
    ILens& operator=(const ILens&) = delete;
    // "MINTRON".
    virtual const char* name() const;

    // Opens the lens device, sets the line and performs the handshake.
    bool connect();
    // Replaces the transport when `class_name` is "USBController" or "COMMController" (any case)
    // and differs from the current one, then opens the device.
    bool open(const char* description, const char* class_name);
    // 9600 8N1, no pacing, time-outs 20/10/150/1/1, DTR on, RTS off; only on a valid handle.
    void configure();
    // ENQ answered by ACK, then EOT.
    bool handshake();
    // One request frame with `command` (0x31 query, 0x21 set) and its acknowledged reply.
    bool transaction(BYTE command);
    bool query() { return transaction(0x31); }
    bool send_set() { return transaction(0x21); }

    // Current position (bytes 6-7 of the reply) and the second value (bytes 4-5); nothing on failure.
    bool get_zoom(WORD& current, WORD& second);
    bool get_focus(WORD& current, WORD& second);
    bool set_zoom(WORD value);
    bool set_focus(WORD value);
    bool send_autofocus();
    void zoom_range(WORD wide, WORD tele);

    // 1 zoom to the tele end, 2 and 4 stop the zoom, 3 zoom to the wide end, 5 autofocus, 6 focus +10,
    // 7 focus -10, 8 zoom to the saved zoom, 9 save the zoom; then a 200 ms pause whatever n is.
    void command(int n);
    void zoom_in() { command(1); }
    void zoom_stop() { command(2); }
    void zoom_out() { command(3); }
    void autofocus() { command(5); }
    void focus_plus() { command(6); }
    void focus_minus() { command(7); }

    bool present = false;

private:
    bool get_position(BYTE function, WORD& current, WORD& second);
    bool set_position(BYTE function, WORD value);
    void clear_frame();
    bool read_frame(DWORD n);
    bool write_frame(DWORD n);
    void step_focus(int delta);

    tvx::devices::lens_crc_table crc_table;
    std::optional<WORD> saved_zoom;
    std::optional<WORD> wide_end;
    std::optional<WORD> tele_end;
    ptr_t<XController> transport;
    DWORD byte_count = 0;
    BYTE frame[20] = {};
};
