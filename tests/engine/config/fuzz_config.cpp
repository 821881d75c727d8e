// Any bytes as "config.dat": loading must not crash, must take exactly the leading bytes (texts cut
// inside their slots), and a save must write back exactly what was loaded.

#include "engine/config/config.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::uint8_t> read_all(const char* path) {
    std::vector<std::uint8_t> content;
    if (FILE* f = std::fopen(path, "rb")) {
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            content.insert(content.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return content;
}

void write_all(const char* path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = "/tmp/tarvex-fuzz-config-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t image_size = tvx::config::config_file_size;
    std::vector<std::uint8_t> defaults;
    {
        std::remove(tvx::config::config_file_name);
        config_t fresh;
        const auto* p =
            reinterpret_cast<const std::uint8_t*>(static_cast<tvx::config::config_image*>(&fresh));
        defaults.assign(p, p + image_size);
    }
    write_all(tvx::config::config_file_name, data, size);

    std::vector<std::uint8_t> loaded;
    {
        config_t c;
        check(std::strlen(c.codec_name) < sizeof c.codec_name);
        for (const auto& place : c.locations)
            check(std::strlen(place) < sizeof place);
        const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<tvx::config::config_image*>(&c));
        loaded.assign(p, p + image_size);
    }

    std::vector<std::uint8_t> expected = defaults;
    std::memcpy(expected.data(), data, size < image_size ? size : image_size);
    expected[16 + 127] = 0;
    for (std::size_t i = 0; i < 10; ++i)
        expected[156 + 256 * i + 255] = 0;
    check(loaded == expected);
    check(read_all(tvx::config::config_file_name) == loaded);
    return 0;
}
