/*
 * Checks crc32_t against known values, and checks that update, carried over any split of the
 * input, equals one computation. The results are standard CRC-32 values without their final
 * inversion, so "123456789" gives the complement of the standard check value.
 */
#include "engine/core/crc32.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

std::string iota_bytes(int n) {
    std::string bytes(std::size_t(n), '\0');
    std::iota(bytes.begin(), bytes.end(), '\0');
    return bytes;
}

TEST(Crc32, MatchesTheComplementOfTheStandardCheckValues) {
    struct {
        std::string data;
        std::uint32_t crc;
    } cases[] = {
        {"", 0xFFFFFFFFu},
        {"123456789", 0x340BC6D9u},
        {"abc", 0xCADBBE3Du},
        {iota_bytes(36), 0xDA8EA7ABu}, // the size of a clip record
        {std::string(40, '\xFF'), 0x732FB38Cu},
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
    };
    crc32_t crc;
    for (const auto& c : cases)
        EXPECT_EQ(crc.compute(c.data.data(), c.data.size()), c.crc) << c.data.size() << " bytes";
}

TEST(Crc32, UpdatingInPiecesGivesTheSameValueAsOneComputation) {
    std::string data = "The quick brown fox jumps over the lazy dog";
    crc32_t crc;
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        // Starting from 0xFFFFFFFF with no bytes returns that value unchanged, as the empty case
        // above shows, so cuts at 0 and at the very end both hold.
        std::uint32_t first = crc.update(0xFFFFFFFFu, data.data(), cut);
        EXPECT_EQ(crc.update(first, data.data() + cut, data.size() - cut), 0xBEB05CC6u) << "cut at " << cut;
    }
}

} // namespace
