// Sorvan answers as they come off the line: the parameter block check and the speed reply decoding.

#include "engine/devices/radar_frames.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace tvx::devices;
    if (size >= 9) {
        // The answer to command 3: bytes 0 to 7, then their sum from 0x21 + 0x03.
        unsigned reference = 0x21 + 0x03;
        for (int i = 0; i < 8; ++i)
            reference += data[i];
        const bool block_ok = data[8] == sorvan_sum(0x24, data, 8);
        if (block_ok != (BYTE(reference) == data[8])) std::abort();
        // The sum catches every change of a single byte.
        if (block_ok) {
            BYTE changed[8];
            for (int i = 0; i < 8; ++i) {
                std::memcpy(changed, data, 8);
                changed[i] = BYTE(changed[i] + 1 + data[(i + 1) % 8] % 255);
                if (sorvan_sum(0x24, changed, 8) == data[8]) std::abort();
            }
        }
        // Command 4 sends the same bytes and expects their sum from 0x21 + 0x04 back.
        if (sorvan_sum(0x25, data, 8) != BYTE(sorvan_sum(0x24, data, 8) + 1)) std::abort();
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
