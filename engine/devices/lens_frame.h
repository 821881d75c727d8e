#pragma once
// The lens controller's link and its 19-byte frames: STX, command, 'E', function, value (high byte
// first), ..., ETX at byte 16 and the CRC-16/ARC of bytes 1 to 16 in bytes 17 and 18 (high byte first).

#include "engine/devices/link_settings.h"
#include "platform/win32/types.h"

#include <array>
#include <cstddef>

namespace tvx::devices {

// 9600 8N1; the time-outs let a reply of one frame arrive within 340 ms.
inline constexpr link_settings lens_link = {9600, NOPARITY, ONESTOPBIT, 20, 10, 150, 1, 1};
// The converter's modem lines: DTR on, RTS off.
inline constexpr int lens_dtr_control = DTR_CONTROL_ENABLE;
inline constexpr int lens_rts_control = RTS_CONTROL_DISABLE;

inline constexpr std::size_t lens_frame_size = 19;

// The table of CRC-16/ARC (reflected polynomial 0xA001): entry i is the CRC of the single byte i.
using lens_crc_table = std::array<WORD, 256>;
lens_crc_table make_lens_crc_table();

// CRC-16/ARC from 0, without final inversion.
WORD lens_crc(const lens_crc_table& table, const BYTE* bytes, std::size_t n);

// Writes the CRC of bytes 1 to 16 into bytes 17 and 18.
void seal_lens_frame(const lens_crc_table& table, BYTE* frame);

// A reply the lens controller sent: tag 0xA0 in byte 1 and a matching CRC.
bool lens_reply_valid(const lens_crc_table& table, const BYTE* frame);

// A 16-bit value at `at`, high byte first.
inline WORD lens_value(const BYTE* frame, std::size_t at) {
    return WORD(frame[at] << 8 | frame[at + 1]);
}

} // namespace tvx::devices
