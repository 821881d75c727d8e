// The Sorvan (type 1) and Dravel (type 2) exchanges of the radar object.

#include "engine/devices/radar.h"

#include "platform/win32/ticks.h"

using tvx::devices::radar_reading;

namespace {

constexpr BYTE sorvan_prefix = 0x21;
constexpr BYTE dravel_prefix = 0xFE;
constexpr BYTE sorvan_probe = 0x80;
constexpr BYTE sorvan_ready = 0xA7;
constexpr BYTE dravel_ack = 0xFD;

constexpr std::size_t sorvan_flags = 4;
constexpr std::size_t sorvan_gain = 6;
constexpr std::size_t sorvan_checksum = 8;

} // namespace

bool IRadar::read_exactly(XController& link, BYTE* bytes, DWORD n) {
    DWORD got = 0;
    return link.read(bytes, n, &got) && got == n;
}

bool IRadar::write_bytes(XController& link, const BYTE* bytes, DWORD n) {
    DWORD sent = 0;
    return link.write(bytes, n, &sent);
}

bool IRadar::send_command(BYTE command) {
    const BYTE t = type;
    if (t != 1 && t != 2) return false;
    auto link = transport.get();
    link->purge();
    if (command == 0x01 || command == 0x80) return write_bytes(*link, &command, 1);
    const BYTE frame[2] = {t == 1 ? sorvan_prefix : dravel_prefix, command};
    return write_bytes(*link, frame, 2);
}

void IRadar::init_radar() {
    settings_changed = 0;
    not_ready = 1;
    auto link = transport.get();
    if (!link->is_open()) return;
    link->set_pacing(false, 0);
    const BYTE t = type;
    const bool ok = t == 1 ? init_sorvan(*link) : t == 2 ? init_dravel(*link) : false;
    if (!ok) {
        link->close();
        return;
    }
    not_ready = 0;
}

bool IRadar::init_sorvan(XController& link) {
    link.set_line(9600, 0, 0);
    link.set_timeouts(10, 10, 1000, 10, 10);
    BYTE answer = 0;
    if (!send_command(sorvan_probe) || !read_exactly(link, &answer, 1) || answer != sorvan_ready)
        return false;
    if (!send_command(0x03) || !read_exactly(link, parameters.data(), 9) ||
        parameters[sorvan_checksum] != tvx::devices::sorvan_sum(sorvan_prefix + 0x03, parameters.data(), 8))
        return false;
    WORD flags = 0;
    if (mobility != 0) flags |= 0x0002;
    if (direction != 0) flags |= 0x0004;
    const WORD gain = tvx::devices::sorvan_gain(sensitivity);
    parameters[sorvan_flags] = BYTE(flags);
    parameters[sorvan_flags + 1] = BYTE(flags >> 8);
    parameters[sorvan_gain] = BYTE(gain);
    parameters[sorvan_gain + 1] = BYTE(gain >> 8);
    const BYTE sum = tvx::devices::sorvan_sum(sorvan_prefix + 0x04, parameters.data(), 8);
    parameters[sorvan_checksum] = sum;
    if (!send_command(0x04) || !write_bytes(link, parameters.data(), 8)) return false;
    // The radar must answer: a silent radar does not pass because its checksum happens to be 0.
    answer = 0;
    return read_exactly(link, &answer, 1) && answer == sum;
}

bool IRadar::init_dravel(XController& link) {
    link.set_line(9600, 0, 0);
    link.set_timeouts(10, 1, 50, 0, 0);
    BYTE answer[2] = {};
    if (!send_command(0xA1) || !read_exactly(link, answer, 1) || answer[0] != dravel_ack) return false;
    link.purge();
    Sleep(500);
    const std::int32_t level = sensitivity;
    const BYTE settings[4] = {
        0x4C,
        BYTE(mobility != 0 ? 0x36 : 0x35),
        BYTE(level == 0   ? 0x3B
             : level == 1 ? 0x39
                          : 0x3A),
        BYTE(direction != 0 ? 0x3D : 0x3C),
    };
    for (BYTE setting : settings)
        if (!send_command(setting) || !read_exactly(link, answer, 2) || answer[0] != dravel_ack ||
            answer[1] != setting)
            return false;
    return true;
}

bool IRadar::request_speed() {
    const BYTE t = type;
    if (t == 1) return send_command(0x06);
    if (t != 2) return false;
    if (!send_command(0x3F)) return false;
    BYTE answer[2] = {};
    auto link = transport.get();
    return read_exactly(*link, answer, 2) && answer[0] == dravel_ack && answer[1] == 0x3F;
}

bool IRadar::read_reply() {
    auto link = transport.get();
    const BYTE t = type;
    const bool ok = t == 1 ? read_sorvan_reply(*link) : t == 2 ? read_dravel_reply(*link) : false;
    const radar_reading shown = tvx::devices::moving_floor({speed1, speed2, patrol_speed}, mobility != 0);
    if (shown.speed1 != speed1 || shown.speed2 != speed2) publish(shown);
    return ok;
}

bool IRadar::read_sorvan_reply(XController& link) {
    BYTE header = 0;
    if (!read_exactly(link, &header, 1) || header != sorvan_prefix) return false;
    BYTE reply[3] = {};
    if (!read_exactly(link, reply, 3)) return false;
    radar_reading reading = tvx::devices::decode_sorvan_speeds(reply);
    reading.patrol = patrol_speed;
    publish(tvx::devices::moving_floor(reading, mobility != 0));
    return true;
}

bool IRadar::read_dravel_reply(XController& link) {
    BYTE reply[12] = {};
    DWORD got = 0;
    link.read(reply, sizeof reply, &got);
    if (got <= 2) return false;
    return parse_reply(reply, got);
}

bool IRadar::parse_reply(const BYTE* bytes, DWORD count) {
    radar_reading decoded;
    if (!tvx::devices::parse_dravel_reply(bytes, count, decoded)) return false;
    publish(tvx::devices::moving_floor(tvx::devices::dravel_speeds(decoded, mobility != 0), mobility != 0));
    return true;
}
