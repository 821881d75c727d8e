/*
 * Checks the YUY2 colour lookup tables against the formulas they are built from: each Y, U and V
 * entry packs rounded, offset products into 10-bit fields at shifts 20, 10 and 0, and the clamp
 * table maps an offset index onto 0..255.
 */
#include "video/yuy2_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace kolbrin;

// Reference rounding on the exact decimal product: floor(x + 0.5) with x = milli * v / 1000.
int reference_round(int milli, int v) {
    // Integer arithmetic keeps the decimal product exact; negative sums round toward minus
    // infinity, so 1596 * -125 gives -199500 + 500 = -199000 and the result is -199.
    long long num = 1LL * milli * v;
    // floor((num + 500) / 1000) on integers.
    long long shifted = num + 500;
    return int(shifted >= 0 ? shifted / 1000 : -((-shifted + 999) / 1000));
}

TEST(Yuy2Tables, KnownEntries) {
    struct {
        const char* table;
        std::uint32_t got, want;
    } cases[] = {
        {"luma[0]", yuy2_luma_table[0], 0x100401u},       {"luma[1]", yuy2_luma_table[1], 0x300c03u},
        {"luma[255]", yuy2_luma_table[255], 0x12a4a92au}, {"u[0]", yuy2_u_table[0], 0x1a81eu},
        {"u[255]", yuy2_u_table[255], 0x1a20u},           {"v[0]", yuy2_v_table[0], 0x143a000u},
        {"v[255]", yuy2_v_table[255], 0x1ab06400u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.table;
}

TEST(Yuy2Tables, EveryEntryFollowsItsFormula) {
    for (int i = 0; i < 256; ++i) {
        // A Y entry repeats one value in all three fields: for i = 16 the product is 0, so k is
        // 20.
        std::uint32_t k = std::uint32_t(reference_round(1164, i - 16) + 20);
        EXPECT_EQ(yuy2_luma_table[i], k << 20 | k << 10 | k) << "Y " << i;
        std::uint32_t ug = std::uint32_t(reference_round(-391, i - 128) + 56);
        std::uint32_t ub = std::uint32_t(reference_round(2018, i - 128) + 288);
        EXPECT_EQ(yuy2_u_table[i], ug << 10 | ub) << "U " << i;
        std::uint32_t vr = std::uint32_t(reference_round(1596, i - 128) + 224);
        std::uint32_t vg = std::uint32_t(reference_round(-813, i - 128) + 128);
        EXPECT_EQ(yuy2_v_table[i], vr << 20 | vg << 10) << "V " << i;
    }
}

TEST(Yuy2Tables, ExactHalvesRoundUpward) {
    // 1.164 * 125 = 145.5 (Y = 141) and 0.813 * 125 = 101.625, 1.596 * -125 = -199.5 (V = 3).
    EXPECT_EQ(yuy2_luma_table[141] & 1023, 146u + 20u);
    EXPECT_EQ(yuy2_v_table[3] >> 20, std::uint32_t(-199 + 224));
    EXPECT_EQ(yuy2_v_table[253] >> 20, std::uint32_t(200 + 224));
}

TEST(Yuy2Tables, ClampTableHoldsTheThreeRunsAroundZero) {
    // Index yuy2_clamp_zero + x covers x from -256 to 511: below 0 gives 0, above 255 gives 255,
    // and in between gives x itself.
    for (int x = -256; x < 512; ++x) {
        int want = x < 0 ? 0 : x > 255 ? 255 : x;
        ASSERT_EQ(yuy2_clamp_table[yuy2_clamp_zero + x], want) << x;
    }
    EXPECT_EQ(yuy2_clamp_table.front(), 0);
    EXPECT_EQ(yuy2_clamp_table.back(), 255);
}

} // namespace
