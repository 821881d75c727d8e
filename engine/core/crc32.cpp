/*
 * A table-driven CRC-32 that compute starts at 0xFFFFFFFF and returns with no final inversion;
 * update can carry a running value on across further chunks.
 */
#include "engine/core/crc32.h"

#include <array>

namespace {

using crc_table = std::array<std::uint32_t, 256>;

constexpr crc_table make_table() {
    crc_table table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t a = i;
        for (int bit = 0; bit < 8; ++bit)
            a = (a >> 1) ^ ((a & 1) ? 0xEDB88320u : 0u);
        table[i] = a;
    }
    return table;
}

// Built at compile time, so two threads never race to build it.
constexpr crc_table table = make_table();

} // namespace

crc32_t::crc32_t() = default;

std::uint32_t crc32_t::update(std::uint32_t crc, const void* data, std::size_t length) const {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

std::uint32_t crc32_t::compute(const void* data, std::size_t length) const {
    return update(0xFFFFFFFFu, data, length);
}
