// Any bytes as "config.dat": loading must not crash, must take exactly the leading bytes (texts cut
// inside their slots), and a save must write back exactly what was loaded.

#include "engine/config/config.h"
#include "platform/win32/regular_file.h"
#include "tests/fuzz_work_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folder the settings file is written in.
tvx::test::fuzz_work_folder* work = nullptr;

void check(bool condition) {
    work->check(condition);
}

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
    check(f != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

std::vector<std::uint8_t> image_of(const config_t& c) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<const tvx::config::config_image*>(&c));
    return std::vector<std::uint8_t>(p, p + tvx::config::config_file_size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Thousands of saves a second: what reaches the disk when does not matter to the checks.
    tvx::win32::set_disk_flush(false);
    static tvx::test::fuzz_work_folder folder("tarvex-fuzz-config");
    work = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    work->enter();
    std::vector<std::uint8_t> defaults;
    {
        std::remove(tvx::config::config_file_name);
        config_t fresh;
        defaults = image_of(fresh);
    }
    write_all(tvx::config::config_file_name, data, size);

    std::vector<std::uint8_t> loaded;
    {
        config_t c;
        check(std::strlen(c.codec_name) < sizeof c.codec_name);
        for (const auto& place : c.locations)
            check(std::strlen(place) < sizeof place);
        loaded = image_of(c);
    }

    std::vector<std::uint8_t> expected = defaults;
    std::memcpy(expected.data(), data, std::min(size, tvx::config::config_file_size));
    expected[16 + 127] = 0;
    for (std::size_t i = 0; i < 10; ++i)
        expected[156 + 256 * i + 255] = 0;
    check(loaded == expected);
    check(read_all(tvx::config::config_file_name) == loaded);
    work->leave();
    return 0;
}
