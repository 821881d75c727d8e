#pragma once
// The trailer behind every thumbnail JPEG: the 36-byte clip record, then the CRC-32 of those bytes as an
// unsigned 32-bit little-endian value (the engine's CRC variant: start 0xFFFFFFFF, no final inversion).
// Readers find it by position only: it is the last 40 bytes of the file.

#include "engine/recording/cliprecord.h"

#include <cstddef>

class file_t;

namespace tvx::recording {

constexpr std::size_t thumbnail_trailer_size = sizeof(cliprecord_t) + 4;

// The trailer bytes for a record, ready to append to the JPEG data.
void make_thumbnail_trailer(const cliprecord_t& record, BYTE (&trailer)[thumbnail_trailer_size]);

// The record of a trailer whose CRC matches; false, with `record` untouched, for any other bytes.
bool parse_thumbnail_trailer(const BYTE (&trailer)[thumbnail_trailer_size], cliprecord_t& record);

// Reads the trailer at the end of an open thumbnail, with one positioned read that leaves the file
// position as it was. False when the file is shorter than the trailer, the read comes up short or the CRC
// does not match; `record` is then untouched.
bool read_thumbnail_trailer(file_t& thumbnail, cliprecord_t& record);

} // namespace tvx::recording
