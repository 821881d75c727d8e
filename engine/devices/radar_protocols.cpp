// The Sorvan and Dravel exchanges of the radar object.

#include "engine/devices/radar.h"

#include "platform/win32/ticks.h"

#include <algorithm>

using tvx::devices::radar_reading;
namespace sorvan = tvx::devices::sorvan;
namespace dravel = tvx::devices::dravel;

// True only when all n bytes arrived; the count is checked as well as read's result.
bool IRadar::read_exactly(XController& link, BYTE* bytes, DWORD n) {
    DWORD got = 0;
    return link.read(bytes, n, &got) && got == n;
}

bool IRadar::write_bytes(XController& link, const BYTE* bytes, DWORD n) {
    DWORD sent = 0;
    return link.write(bytes, n, &sent);
}

// Purges the link, then writes a lone command by itself (the Sorvan probe as 80) and any other
// command after the model's prefix (Sorvan read_parameters as 21 03, the Dravel start as FE A1).
// An unknown model writes nothing.
bool IRadar::send_command(BYTE command) {
    BYTE prefix = 0;
    switch (type.load()) {
    case radar_model::sorvan:
        prefix = sorvan::prefix;
        break;
    case radar_model::dravel:
        prefix = dravel::prefix;
        break;
    default:
        return false;
    }
    auto link = transport.get();
    link->purge();
    if (std::ranges::find(tvx::devices::lone_commands, command) != std::end(tvx::devices::lone_commands))
        return write_bytes(*link, &command, 1);
    const BYTE frame[2] = {prefix, command};
    return write_bytes(*link, frame, 2);
}

// not_ready is cleared only when the model's start-up succeeds. A closed link returns at once, and
// a failed start-up closes the link; in both cases the radar stays not ready.
void IRadar::init_radar() {
    settings_changed = 0;
    not_ready = 1;
    auto link = transport.get();
    if (!link->is_open()) return;
    // With pacing off, each command goes out in one write_raw, not byte by byte on DSR.
    link->set_pacing(false, 0);
    bool ok = false;
    switch (type.load()) {
    case radar_model::sorvan:
        ok = init_sorvan(*link);
        break;
    case radar_model::dravel:
        ok = init_dravel(*link);
        break;
    }
    if (!ok) {
        link->close();
        return;
    }
    not_ready = 0;
}

// Probes for 0xA7, reads the parameter block and checks its checksum, writes the flags and gain
// into it and loads it back; the radar confirms the load by echoing the new checksum.
bool IRadar::init_sorvan(XController& link) {
    tvx::devices::set_link(link, sorvan::link);
    BYTE answer = 0;
    if (!send_command(sorvan::probe) || !read_exactly(link, &answer, 1) || answer != sorvan::ready)
        return false;
    // Byte 8 must equal the 8-bit sum of 0x24 (0x21 + command 3) and bytes 0 to 7.
    if (!send_command(sorvan::read_parameters) || !read_exactly(link, parameters.data(), parameters.size()) ||
        parameters[sorvan::checksum_at] != tvx::devices::sorvan_sum(sorvan::prefix + sorvan::read_parameters,
                                                                    parameters.data(), sorvan::loaded_length))
        return false;
    // Moving and same way together give flags 0x0006, stored as 06 00 in bytes 4 and 5.
    WORD flags = 0;
    if (mobility != 0) flags |= sorvan::moving_flag;
    if (direction != 0) flags |= sorvan::same_way_flag;
    const WORD gain = tvx::devices::sorvan_gain(sensitivity);
    parameters[sorvan::flags_at] = BYTE(flags);
    parameters[sorvan::flags_at + 1] = BYTE(flags >> 8);
    parameters[sorvan::gain_at] = BYTE(gain);
    parameters[sorvan::gain_at + 1] = BYTE(gain >> 8);
    // The load checksum starts from 0x25 (0x21 + command 4). Only bytes 0 to 7 are sent, and the
    // sum is compared with the radar's answer.
    const BYTE sum = tvx::devices::sorvan_sum(sorvan::prefix + sorvan::load_parameters, parameters.data(),
                                              sorvan::loaded_length);
    parameters[sorvan::checksum_at] = sum;
    if (!send_command(sorvan::load_parameters) ||
        !write_bytes(link, parameters.data(), sorvan::loaded_length))
        return false;
    // The radar must answer: a silent radar does not pass because its checksum happens to be 0.
    answer = 0;
    return read_exactly(link, &answer, 1) && answer == sum;
}

// Each of the four settings is sent in order after the model's prefix and must come back as FD and
// itself; for example, FE 4C is answered FD 4C.
bool IRadar::init_dravel(XController& link) {
    tvx::devices::set_link(link, dravel::link);
    BYTE answer[dravel::answer_length] = {};
    if (!send_command(dravel::start) || !read_exactly(link, answer, 1) || answer[0] != dravel::ack)
        return false;
    // Only the first byte of the ack was read; the purge drops the rest before the pause.
    link.purge();
    Sleep(tvx::devices::dravel_settle_ms);
    const std::int32_t level = sensitivity;
    const BYTE settings[4] = {
        dravel::mode_l,
        mobility != 0 ? dravel::moving : dravel::stationary,
        level == 0   ? dravel::sensitivity_0
        : level == 1 ? dravel::sensitivity_1
                     : dravel::sensitivity_other,
        direction != 0 ? dravel::same_way : dravel::oncoming,
    };
    for (BYTE setting : settings)
        if (!send_command(setting) || !read_exactly(link, answer, dravel::answer_length) ||
            answer[0] != dravel::ack || answer[1] != setting)
            return false;
    return true;
}

// The Sorvan's reply is read later by read_reply(), while the Dravel must first answer FD 3F.
bool IRadar::request_speed() {
    switch (type.load()) {
    case radar_model::sorvan:
        return send_command(sorvan::request_speed);
    case radar_model::dravel: {
        if (!send_command(dravel::request_speed)) return false;
        BYTE answer[dravel::answer_length] = {};
        auto link = transport.get();
        return read_exactly(*link, answer, dravel::answer_length) && answer[0] == dravel::ack &&
               answer[1] == dravel::request_speed;
    }
    default:
        return false;
    }
}

// Whatever the read gave, the stored reading is floored again under the current mobility. It is
// republished only when that changes speed 1 or 2, which can happen even when no reply arrived.
bool IRadar::read_reply() {
    auto link = transport.get();
    bool ok = false;
    switch (type.load()) {
    case radar_model::sorvan:
        ok = read_sorvan_reply(*link);
        break;
    case radar_model::dravel:
        ok = read_dravel_reply(*link);
        break;
    }
    const radar_reading last = reading.load();
    const radar_reading shown = tvx::devices::moving_floor(last, mobility != 0);
    if (shown.speed1 != last.speed1 || shown.speed2 != last.speed2) publish(shown);
    return ok;
}

bool IRadar::read_sorvan_reply(XController& link) {
    BYTE header = 0;
    if (!read_exactly(link, &header, 1) || header != sorvan::prefix) return false;
    BYTE reply[sorvan::reply_length] = {};
    if (!read_exactly(link, reply, sorvan::reply_length)) return false;
    radar_reading speeds = tvx::devices::decode_sorvan_speeds(reply);
    // The Sorvan reply has no patrol speed, so the stored one is kept.
    speeds.patrol = reading.load().patrol;
    publish(tvx::devices::moving_floor(speeds, mobility != 0));
    return true;
}

bool IRadar::read_dravel_reply(XController& link) {
    BYTE reply[dravel::reply_length] = {};
    DWORD got = 0;
    // The result is ignored because a reply shorter than 12 bytes fails the read, while got still
    // counts what arrived.
    link.read(reply, sizeof reply, &got);
    if (got < dravel::shortest_reply) return false;
    return parse_reply(reply, got);
}

bool IRadar::parse_reply(const BYTE* bytes, DWORD count) {
    radar_reading decoded;
    // On a parse failure nothing is published, not even what was decoded before the bad byte.
    if (!tvx::devices::parse_dravel_reply(bytes, count, decoded)) return false;
    publish(tvx::devices::moving_floor(tvx::devices::dravel_speeds(decoded, mobility != 0), mobility != 0));
    return true;
}
