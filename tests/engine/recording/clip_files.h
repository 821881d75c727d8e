#pragma once
// Builds clip stores on disk: thumbnails with any trailer, videos as empty files.

#include "engine/recording/cliprecord.h"
#include "engine/recording/thumbnail_trailer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::test {

using bytes = std::vector<std::uint8_t>;

inline FILETIME filetime(std::uint64_t value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

inline cliprecord_t record_at(std::uint64_t time, LONG speed = 72) {
    cliprecord_t r{};
    r.time = filetime(time);
    r.speed1 = speed;
    r.speed2 = 0;
    r.test_speed = speed;
    r.limit = 60;
    r.direction = 0;
    r.radar_ok = 1;
    r.mode = 0;
    return r;
}

// A stand-in for the JPEG: the scan never decodes it, only its end matters.
inline bytes jpeg_stub() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
}

inline bytes trailer_of(const cliprecord_t& record) {
    BYTE trailer[tvx::recording::thumbnail_trailer_size];
    tvx::recording::make_thumbnail_trailer(record, trailer);
    return bytes(trailer, trailer + sizeof trailer);
}

inline bytes thumbnail_of(const cliprecord_t& record) {
    bytes file = jpeg_stub();
    const bytes trailer = trailer_of(record);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

inline void write_bytes(const std::filesystem::path& path, const bytes& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

inline std::filesystem::path thumbnail_path(const std::string& file_name) {
    return std::filesystem::path("clips") / "thumbnail" / file_name;
}

inline void put_video(const std::string& name) {
    write_bytes(std::filesystem::path("clips") / (name + ".avi"), {});
}

// A complete clip: a video and a thumbnail with a valid trailer.
inline void put_clip(const std::string& name, const cliprecord_t& record) {
    put_video(name);
    write_bytes(thumbnail_path(name + ".jpg"), thumbnail_of(record));
}

} // namespace tvx::test
