// Dravel replies: any bytes decode to values within the protocol's range, or fail.

#include "engine/devices/radar_frames.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// The range the decoded values must fall in; the value 301 is excluded.
bool in_range(int v) {
    return v >= 0 && v <= 494 && v != 301;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace tvx::devices;
    radar_reading r;
    // The reading is checked even when parsing fails, so a failed parse must still leave every
    // speed in range.
    const bool ok = parse_dravel_reply(data, size, r);
    if (!in_range(r.speed1) || !in_range(r.speed2) || !in_range(r.patrol)) std::abort();
    if (ok) {
        for (bool moving : {false, true}) {
            const radar_reading shown = moving_floor(dravel_speeds(r, moving), moving);
            if (!in_range(shown.speed1) || !in_range(shown.speed2)) std::abort();
            // When not moving, a non-zero second speed must always differ from the first.
            if (!moving && shown.speed2 != 0 && shown.speed2 == shown.speed1) std::abort();
        }
    }
    return 0;
}
