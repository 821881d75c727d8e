// Lens replies: the check accepts exactly the frames tagged A0 whose CRC matches.

#include "engine/devices/lens_frame.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace tvx::devices;
    static const lens_crc_table table = make_lens_crc_table();
    // Shorter inputs cannot fill a frame and are skipped.
    if (size < lens_frame_size) return 0;
    BYTE frame[20] = {};
    std::memcpy(frame, data, lens_frame_size);
    const bool valid = lens_reply_valid(table, frame);
    BYTE sealed[20];
    std::memcpy(sealed, frame, sizeof sealed);
    seal_lens_frame(table, sealed);
    // A frame is expected to pass only if its byte 1 is 0xA0 and sealing it again leaves every
    // byte unchanged, meaning its CRC bytes already match.
    const bool expected = frame[1] == 0xA0 && std::memcmp(frame, sealed, lens_frame_size) == 0;
    if (valid != expected) std::abort();
    // Reading a value out of a frame that passed the check must never fault.
    if (valid) (void)lens_value(frame, 6);
    return 0;
}
