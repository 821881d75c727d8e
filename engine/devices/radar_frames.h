#pragma once
// The bytes of the two radar protocols that can be checked without a link: the Sorvan parameter
// block's checksums and gain, and the decoding of both models' speed replies.

#include "engine/devices/radar_protocol.h"
#include "platform/win32/types.h"

#include <cstddef>

namespace tvx::devices {

struct radar_reading {
    int speed1 = 0;
    int speed2 = 0;
    int patrol = 0;
};

// 8-bit sum of `start` and the bytes: the Sorvan checksums start from 0x21 + the command byte.
BYTE sorvan_sum(BYTE start, const BYTE* bytes, std::size_t n);

// The Sorvan receiver gain for a sensitivity in dB: 10^(dB / 20) * 32768, rounded, modulo 65536,
// and 1 instead of 0. Any sensitivity gives a defined result.
WORD sorvan_gain(int sensitivity_db);

// The Sorvan speed reply after its 0x21 header: three bytes, the second and third the speeds.
radar_reading decode_sorvan_speeds(const BYTE reply[sorvan::reply_length]);

// A Dravel reply: tags F1 (speed 1), F2 (speed 2) and F8 (patrol), each followed by its value, a
// value from 239 up escaped as EF, the tag again and value - 239; 301 means no value (stored as 0).
// FE 50 ends the reply, any other FE separates groups. A tag that is not in the reply leaves its
// value at 0. False at a byte that is no tag; `reading` then holds what was decoded before it.
bool parse_dravel_reply(const BYTE* bytes, std::size_t count, radar_reading& reading);

// What the console is shown from a decoded Dravel reply: moving, speed 2 is the vehicle (tag F1)
// and speed 1 the patrol speed; stationary, speed 2 reads 0 when it equals speed 1.
radar_reading dravel_speeds(const radar_reading& decoded, bool moving);

// Either model, moving: speeds read 0 while the patrol speed (speed 1) is below 30.
radar_reading moving_floor(const radar_reading& speeds, bool moving);

} // namespace tvx::devices
