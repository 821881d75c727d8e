// Any bytes as a thumbnail file: the trailer reader must not crash and must accept exactly the files
// whose last 40 bytes are a record and its CRC, handing back those record bytes.

#include "engine/core/file.h"
#include "engine/recording/thumbnail_trailer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string folder;
std::string thumbnail_path;

// Bit by bit, independent of the table the engine uses.
std::uint32_t reference_crc(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc;
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = "/tmp/tarvex-fuzz-trailer-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    thumbnail_path = folder + "/thumbnail.jpg";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(thumbnail_path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);

    file_t thumbnail;
    check(thumbnail.open_existing(thumbnail_path.c_str()));
    cliprecord_t untouched{};
    std::memset(&untouched, 0xA5, sizeof untouched);
    cliprecord_t record = untouched;
    const bool accepted = tvx::recording::read_thumbnail_trailer(thumbnail, record);

    bool valid = false;
    if (size >= 40) {
        const std::uint8_t* trailer = data + size - 40;
        std::uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= std::uint32_t(trailer[36 + i]) << (8 * i);
        valid = reference_crc(trailer, 36) == stored;
        if (valid) check(std::memcmp(&record, trailer, 36) == 0);
    }
    check(accepted == valid);
    if (!accepted) check(std::memcmp(&record, &untouched, sizeof record) == 0);
    return 0;
}
