#pragma once
// The CRC-32 that protects the clip record: reflected polynomial 0xEDB88320, start value 0xFFFFFFFF
// and no final inversion, so it is the bitwise complement of the standard CRC-32
// ("123456789" gives 0x340BC6D9).

#include <cstddef>
#include <cstdint>

class crc32_t {
public:
    // Makes sure the shared table exists; safe from any thread.
    crc32_t();

    std::uint32_t update(std::uint32_t crc, const void* data, std::size_t length) const;
    // update from 0xFFFFFFFF.
    std::uint32_t compute(const void* data, std::size_t length) const;
};
