// Sorvan answers as they come off the line: the parameter block check and the speed reply decoding.

#include "engine/devices/radar_frames.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace tvx::devices;
    if (size >= 9) {
        const bool block_ok = data[8] == sorvan_sum(0x24, data, 8);
        (void)block_ok;
    }
    if (size >= 4 && data[0] == 0x21) {
        const bool moving = size > 4 && (data[4] & 1);
        const radar_reading r = moving_floor(decode_sorvan_speeds(data + 1), moving);
        if (r.speed1 < 0 || r.speed1 > 255 || r.speed2 < 0 || r.speed2 > 255) std::abort();
        if (moving && r.speed1 < 30 && (r.speed1 != 0 || r.speed2 != 0)) std::abort();
    }
    if (size >= 4) {
        const int db = int(data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24);
        if (sorvan_gain(db) == 0) std::abort();
    }
    return 0;
}
