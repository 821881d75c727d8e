/*
 * Builds, checks and reads the 40-byte trailer that follows a thumbnail JPEG: the raw clip record,
 * then its CRC-32 in little-endian byte order. make writes it, parse checks it and copies it out,
 * and read fetches the last trailer-size bytes of an open file and passes them to parse.
 */
#include "engine/recording/thumbnail_trailer.h"

#include "engine/core/crc32.h"
#include "engine/core/file.h"

#include <cstring>

namespace tvx::recording {

void make_thumbnail_trailer(const cliprecord_t& record, BYTE (&trailer)[thumbnail_trailer_size]) {
    std::memcpy(trailer, &record, sizeof record);
    const DWORD crc = crc32_t().compute(trailer, sizeof record);
    // Byte i takes bits 8*i to 8*i+7, so a CRC of 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        trailer[sizeof record + i] = static_cast<BYTE>(crc >> (8 * i));
}

bool parse_thumbnail_trailer(const BYTE (&trailer)[thumbnail_trailer_size], cliprecord_t& record) {
    DWORD stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= DWORD(trailer[sizeof record + i]) << (8 * i);
    if (crc32_t().compute(trailer, sizeof record) != stored) return false;
    // The record is copied only after the CRC matches, so a failed check leaves record as it was.
    std::memcpy(&record, trailer, sizeof record);
    return true;
}

bool read_thumbnail_trailer(file_t& thumbnail, cliprecord_t& record) {
    const auto size = thumbnail.size();
    if (size < thumbnail_trailer_size) return false;
    BYTE trailer[thumbnail_trailer_size];
    return thumbnail.read_at(size - thumbnail_trailer_size, trailer, sizeof trailer) &&
           parse_thumbnail_trailer(trailer, record);
}

} // namespace tvx::recording
