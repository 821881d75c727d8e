/*
 * Builds the CRC-16/ARC table, computes the CRC with it, seals request frames and checks replies;
 * the same table serves both directions.
 */
#include "engine/devices/lens_frame.h"

namespace tvx::devices {

lens_crc_table make_lens_crc_table() {
    lens_crc_table table{};
    for (unsigned i = 0; i < 256; ++i) {
        WORD crc = WORD(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? WORD((crc >> 1) ^ 0xA001) : WORD(crc >> 1);
        table[i] = crc;
    }
    return table;
}

WORD lens_crc(const lens_crc_table& table, const BYTE* bytes, std::size_t n) {
    WORD crc = 0;
    for (std::size_t i = 0; i < n; ++i)
        crc = WORD((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

void seal_lens_frame(const lens_crc_table& table, BYTE* frame) {
    const WORD crc = lens_crc(table, frame + 1, 16);
    // High byte first, which is the order in which lens_reply_valid reads it back with lens_value.
    frame[17] = BYTE(crc >> 8);
    frame[18] = BYTE(crc);
}

bool lens_reply_valid(const lens_crc_table& table, const BYTE* frame) {
    return frame[1] == 0xA0 && lens_value(frame, 17) == lens_crc(table, frame + 1, 16);
}

} // namespace tvx::devices
