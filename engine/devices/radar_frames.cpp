#include "engine/devices/radar_frames.h"

#include "engine/devices/radar_protocol.h"

#include <cmath>

namespace tvx::devices {

BYTE sorvan_sum(BYTE start, const BYTE* bytes, std::size_t n) {
    unsigned sum = start;
    // The sum wraps modulo 256: start 0 over 0xFF and 0x02 gives 0x01.
    for (std::size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return BYTE(sum);
}

WORD sorvan_gain(int sensitivity_db) {
    // Decibels to amplitude, scaled to 32768 and rounded: -33 dB gives 733.57 + 0.5, truncated to
    // 734; 0 dB gives 32768.
    const double scaled = std::pow(10.0, sensitivity_db * 0.05) * 32768.0 + 0.5;
    // fmod keeps the modulo of the radar's 16-bit word without converting an out-of-range double.
    const double wrapped = std::isfinite(scaled) ? std::fmod(std::trunc(scaled), 65536.0) : 0.0;
    const auto gain = WORD(wrapped);
    // A result that wraps to 0 (65536, or a value that is not finite) becomes 1.
    return gain == 0 ? 1 : gain;
}

radar_reading decode_sorvan_speeds(const BYTE reply[sorvan::reply_length]) {
    radar_reading r;
    r.speed1 = reply[1];
    r.speed2 = reply[2];
    return r;
}

namespace {

// The value after a tag at i; a malformed escape gives 0 and leaves i on the EF.
int dravel_value(const BYTE* bytes, std::size_t count, std::size_t& i, BYTE tag) {
    if (i >= count) return 0;
    // A plain byte is the value itself and uses one position.
    if (bytes[i] != dravel::escape) return bytes[i++];
    if (count - i >= 3 && bytes[i + 1] == tag) {
        // A well-formed escape is the escape byte, the same tag again, and a byte that gets
        // escape_offset added; three positions are used.
        const int value = bytes[i + 2] + dravel::escape_offset;
        i += 3;
        return value;
    }
    return 0;
}

} // namespace

bool parse_dravel_reply(const BYTE* bytes, std::size_t count, radar_reading& reading) {
    // Fields with no tag in the reply stay 0.
    reading = {};
    std::size_t i = 0;
    while (i < count) {
        const BYTE tag = bytes[i];
        int* target = nullptr;
        switch (tag) {
        case dravel::speed1_tag:
            target = &reading.speed1;
            break;
        case dravel::speed2_tag:
            target = &reading.speed2;
            break;
        case dravel::patrol_tag:
            target = &reading.patrol;
            break;
        case dravel::separator:
            // The separator followed by end_mark ends the reply; a lone separator is skipped.
            if (i + 1 < count && bytes[i + 1] == dravel::end_mark) return true;
            ++i;
            continue;
        default:
            // Any unknown byte in a tag position rejects the whole reply.
            return false;
        }
        ++i;
        const int value = dravel_value(bytes, count, i, tag);
        *target = value == dravel::no_value ? 0 : value;
    }
    return true;
}

radar_reading dravel_speeds(const radar_reading& decoded, bool moving) {
    radar_reading shown = decoded;
    if (moving) {
        // In moving mode, speed 1 shows the patrol car and speed 2 the target the radar reports as
        // speed 1; patrol keeps its decoded value.
        shown.speed2 = decoded.speed1;
        shown.speed1 = decoded.patrol;
    } else if (shown.speed2 == shown.speed1) {
        // A stationary reply with speeds 72 and 72 shows 72 and 0.
        shown.speed2 = 0;
    }
    return shown;
}

// Below this the patrol car's own speed is no measurement.
constexpr int slowest_patrol_kmh = 30;

radar_reading moving_floor(const radar_reading& speeds, bool moving) {
    radar_reading shown = speeds;
    // A patrol speed of 25 shows 0 and 0; the patrol field itself is kept.
    if (moving && shown.speed1 < slowest_patrol_kmh) shown.speed1 = shown.speed2 = 0;
    return shown;
}

} // namespace tvx::devices
