#pragma once
// The names of the two radar protocols: each model's link, its command and answer bytes, the
// frames' lengths and the pauses the radar object keeps. The models themselves are
// tvx::config::radar_model, as the settings name them.

#include "engine/devices/link_settings.h"
#include "platform/win32/types.h"

#include <cstddef>

namespace tvx::devices {

// Commands written as one byte, without the model's prefix.
inline constexpr BYTE lone_commands[] = {0x01, 0x80};

namespace sorvan {
inline constexpr link_settings link = {9600, NOPARITY, ONESTOPBIT, 10, 10, 1000, 10, 10};
inline constexpr BYTE prefix = 0x21; // before every other command, and the speed reply's header
inline constexpr BYTE probe = 0x80;
inline constexpr BYTE ready = 0xA7; // the answer to the probe
inline constexpr BYTE read_parameters = 0x03;
inline constexpr BYTE load_parameters = 0x04;
inline constexpr BYTE request_speed = 0x06;

// The parameter block: 4 bytes of radar parameters, the mode flags and the gain (both 16-bit,
// little-endian), and a checksum that only the radar sends.
inline constexpr std::size_t block_length = 9;
inline constexpr std::size_t flags_at = 4;
inline constexpr std::size_t gain_at = 6;
inline constexpr std::size_t checksum_at = 8;
inline constexpr std::size_t loaded_length = checksum_at; // what command 4 sends back
inline constexpr WORD moving_flag = 0x0002;
inline constexpr WORD same_way_flag = 0x0004;

// The speed reply after its header: an unused byte, then the two speeds.
inline constexpr std::size_t reply_length = 3;
} // namespace sorvan

namespace dravel {
inline constexpr link_settings link = {9600, NOPARITY, ONESTOPBIT, 10, 1, 50, 0, 0};
inline constexpr BYTE prefix = 0xFE;
inline constexpr BYTE ack = 0xFD; // the first byte of every answer
inline constexpr BYTE start = 0xA1;
inline constexpr BYTE mode_l = 0x4C; // 'L', the first of the four settings
inline constexpr BYTE moving = 0x36;
inline constexpr BYTE stationary = 0x35;
inline constexpr BYTE sensitivity_0 = 0x3B;
inline constexpr BYTE sensitivity_1 = 0x39;
inline constexpr BYTE sensitivity_other = 0x3A;
inline constexpr BYTE same_way = 0x3D;
inline constexpr BYTE oncoming = 0x3C;
inline constexpr BYTE request_speed = 0x3F;
// An answer to a setting or a request: the ack and the command byte again.
inline constexpr std::size_t answer_length = 2;
// The most bytes of a speed reply read at once; fewer than shortest_reply are no reply.
inline constexpr std::size_t reply_length = 12;
inline constexpr std::size_t shortest_reply = 3;

// The tags of a speed reply.
inline constexpr BYTE speed1_tag = 0xF1;
inline constexpr BYTE speed2_tag = 0xF2;
inline constexpr BYTE patrol_tag = 0xF8;
inline constexpr BYTE separator = 0xFE; // before end_mark it ends the reply
inline constexpr BYTE end_mark = 0x50;  // 'P'
inline constexpr BYTE escape = 0xEF;    // escape, the tag again and the value less escape_offset
inline constexpr int escape_offset = 239;
inline constexpr int no_value = 301;
} // namespace dravel

// The radar object's pauses, in milliseconds.
inline constexpr DWORD cycle_pause_ms = 50;       // before each cycle, and again inside it
inline constexpr DWORD reconnect_pause_ms = 1000; // before each attempt to reconnect
inline constexpr DWORD dravel_settle_ms = 500;    // after the Dravel's start
// Failed requests and missed replies that close the link.
inline constexpr unsigned failures_to_close = 2;

} // namespace tvx::devices
