/*
 * Talks to the lens over a transport that can be replaced, a USBController by default. The
 * constructor opens the device, sets the line and performs the handshake. Each zoom or focus
 * operation clears the 20-byte `frame`, writes the function and the value into it, and runs one
 * transaction. The transaction seals the frame, writes it, waits for an ACK and reads the reply
 * into the same buffer. Results are then read from `frame` in place.
 */
#include "engine/devices/lens.h"

#include "engine/devices/commcontroller.h"
#include "engine/devices/usbcontroller.h"
#include "platform/win32/ticks.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr BYTE stx = 0x02;
constexpr BYTE etx = 0x03;
constexpr BYTE eot = 0x04;
constexpr BYTE enq = 0x05;
constexpr BYTE ack = 0x06;
constexpr BYTE function_zoom = 0;
constexpr BYTE function_focus = 1;
constexpr BYTE function_autofocus = 3;

} // namespace

ILens::ILens() : crc_table(tvx::devices::make_lens_crc_table()) {
    transport.reset(new USBController);
    present = connect();
    // Only a lens that answered gets its zoom ends; otherwise wide_end and tele_end stay empty,
    // and commands 1 and 3 do nothing.
    if (present) zoom_range(wide_position, tele_position);
}

ILens::~ILens() {
    transport.release();
}

const char* ILens::name() const {
    return "MINTRON";
}

bool ILens::connect() {
    if (!open(default_device, "USBController")) return false;
    configure();
    return handshake();
}

bool ILens::open(const char* description, const char* class_name) {
    // With a null `class_name` or an unknown one, the current transport is kept and only reopened.
    if (class_name && strcasecmp(transport.get()->type_name(), class_name) != 0) {
        if (strcasecmp(class_name, "USBController") == 0)
            transport.reset(new USBController);
        else if (strcasecmp(class_name, "COMMController") == 0)
            transport.reset(new COMMController);
    }
    return transport.get()->open(description);
}

void ILens::configure() {
    auto link = transport.get();
    // A device that failed to open is left as it is.
    if (!link->handle_valid()) return;
    link->set_pacing(false, 0);
    tvx::devices::set_link(*link, tvx::devices::lens_link);
    link->set_dtr_control(tvx::devices::lens_dtr_control);
    link->set_rts_control(tvx::devices::lens_rts_control);
}

bool ILens::read_frame(DWORD n) {
    byte_count = 0;
    auto link = transport.get();
    return link->is_open() && link->read(frame, n, &byte_count);
}

bool ILens::write_frame(DWORD n) {
    byte_count = 0;
    auto link = transport.get();
    return link->is_open() && link->write(frame, n, &byte_count);
}

bool ILens::handshake() {
    if (!transport.get()->check_alive()) return false;
    frame[0] = enq;
    if (!write_frame(1)) return false;
    // The read's result is not tested; only the byte then in frame[0] decides.
    read_frame(1);
    if (frame[0] != ack) return false;
    frame[0] = eot;
    return write_frame(1);
}

bool ILens::transaction(BYTE command) {
    auto link = transport.get();
    if (!link->is_open()) return false;
    frame[0] = stx;
    frame[1] = command;
    // ETX sits inside the range the CRC covers, so it has to be in place before the frame is
    // sealed.
    frame[16] = etx;
    tvx::devices::seal_lens_frame(crc_table, frame);
    // A late reply to an earlier request must not be taken for this one's.
    link->purge();
    if (!write_frame(tvx::devices::lens_frame_size)) return false;
    if (!read_frame(1) || frame[0] != ack) return false;
    // The reply overwrites the request in `frame` and must carry tag 0xA0 and a CRC that matches
    // its bytes 1 to 16.
    if (!read_frame(tvx::devices::lens_frame_size) || !tvx::devices::lens_reply_valid(crc_table, frame))
        return false;
    frame[0] = ack;
    // The closing ACK's write result does not matter: the reply has already been accepted.
    write_frame(1);
    return true;
}

void ILens::clear_frame() {
    std::memset(frame, 0, sizeof frame);
    // Byte 2 holds the 'E' that every request frame carries.
    frame[2] = 0x45;
}

bool ILens::get_position(BYTE function, WORD& current, WORD& second) {
    clear_frame();
    frame[3] = function;
    if (!query()) return false;
    // Bytes 6-7 hold the value high byte first: 0x18 and 0xB0 give 6320.
    current = tvx::devices::lens_value(frame, 6);
    second = tvx::devices::lens_value(frame, 4);
    return true;
}

bool ILens::set_position(BYTE function, WORD value) {
    clear_frame();
    frame[3] = function;
    // Value 6320 (0x18B0) puts 0x18 in byte 4 and 0xB0 in byte 5.
    frame[4] = BYTE(value >> 8);
    frame[5] = BYTE(value);
    return send_set();
}

bool ILens::get_zoom(WORD& current, WORD& second) {
    return get_position(function_zoom, current, second);
}

bool ILens::get_focus(WORD& current, WORD& second) {
    return get_position(function_focus, current, second);
}

bool ILens::set_zoom(WORD value) {
    return set_position(function_zoom, value);
}

bool ILens::set_focus(WORD value) {
    return set_position(function_focus, value);
}

// Autofocus is function 3, sent with value 0.
bool ILens::send_autofocus() {
    return set_position(function_autofocus, 0);
}

void ILens::zoom_range(WORD wide, WORD tele) {
    wide_end = wide;
    tele_end = tele;
}

void ILens::step_focus(int delta) {
    WORD current = 0, second = 0;
    // Without a current focus there is nothing to step from, so nothing is sent.
    if (!get_focus(current, second)) return;
    // The step stops at the ends of the 16-bit range instead of wrapping to the far end.
    set_focus(WORD(std::clamp(int(current) + delta, 0, 0xFFFF)));
}

void ILens::command(int n) {
    WORD current = 0, second = 0;
    switch (n) {
    case 1:
        if (tele_end) set_zoom(*tele_end);
        break;
    case 2:
    case 4:
        // Stopping means ordering the zoom to the position it has reached.
        if (get_zoom(current, second)) set_zoom(current);
        break;
    case 3:
        if (wide_end) set_zoom(*wide_end);
        break;
    case 5:
        send_autofocus();
        break;
    case 6:
        step_focus(focus_step);
        break;
    case 7:
        step_focus(-int(focus_step));
        break;
    case 8:
        // Does nothing until command 9 has saved a zoom.
        if (saved_zoom) set_zoom(*saved_zoom);
        break;
    case 9:
        if (get_zoom(current, second)) saved_zoom = current;
        break;
    default:
        break;
    }
    // The pause follows every command, an unknown n included.
    Sleep(command_pause_ms);
}
