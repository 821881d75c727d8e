#pragma once
// The files of one clip in a store made for a bench: an empty video and its thumbnail, the given JPEG
// bytes followed by the recorder's trailer of a 72 km/h clip over a limit of 60, taken `second` seconds
// into 7 May 2024. The clip is named after `index`.

#include "engine/recording/thumbnail_trailer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::bench {

inline void write_clip(const std::filesystem::path& root, int index, int second,
                       const std::vector<BYTE>& jpeg) {
    char name[32];
    std::snprintf(name, sizeof name, "20240507_%06d", index);
    cliprecord_t record{};
    const std::uint64_t time = 133'595'000'000'000'000ULL + std::uint64_t(second) * 10'000'000;
    record.time = FILETIME{DWORD(time), DWORD(time >> 32)};
    record.speed1 = record.test_speed = 72;
    record.limit = 60;
    record.radar_ok = 1;
    BYTE trailer[tvx::recording::thumbnail_trailer_size];
    tvx::recording::make_thumbnail_trailer(record, trailer);
    std::ofstream thumbnail(root / "clips" / "thumbnail" / (std::string(name) + ".jpg"), std::ios::binary);
    thumbnail.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    thumbnail.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    std::ofstream(root / "clips" / (std::string(name) + ".avi"), std::ios::binary);
}

} // namespace tvx::bench
