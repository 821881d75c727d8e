/*
 * Checks the vector row kernels that turn YUY2 and YV12 rows into 24-bit B, G, R bytes against
 * plain per-pixel references: YUY2 through the lookup tables and their packed sum, YV12 through
 * the integer formula. Each kernel returns how many pairs or pixels it converted and leaves the
 * rest of the row to the caller. The tests compare that prefix with the reference, and pad the
 * reference with the 0xAB fill so the comparison also shows nothing past the prefix was written.
 * The yuy2_terms lane arithmetic is checked separately against the rounded coefficients, and level
 * none must convert nothing.
 */
#include "video/pixel_rows.h"
#include "video/yuy2_tables.h"
#include "video/yuy2_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kolbrin;

// Every kernel level this processor runs, the plain one first.
std::vector<vector_level> runnable_levels() {
    std::vector<vector_level> levels;
    // Relies on the enum's order: every level up to best_vector_level is kept, and none is not in
    // this list.
    for (vector_level l : {vector_level::sse2, vector_level::ssse3, vector_level::avx2, vector_level::avx512})
        if (l <= best_vector_level()) levels.push_back(l);
    return levels;
}

std::string name(vector_level l) {
    switch (l) {
    case vector_level::none:
        return "none";
    case vector_level::sse2:
        return "sse2";
    case vector_level::ssse3:
        return "ssse3";
    case vector_level::avx2:
        return "avx2";
    case vector_level::avx512:
        return "avx512";
    }
    return "?";
}

std::uint8_t clamp_byte(int x) {
    return std::uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
}

// One YUY2 row through the tables, pixel by pixel.
std::vector<std::uint8_t> yuy2_reference_row(const std::uint8_t* s, int pairs) {
    std::vector<std::uint8_t> out;
    for (int p = 0; p < pairs; ++p, s += 4)
        for (int half = 0; half < 2; ++half) {
            // The table entries add into one packed sum: blue in bits 0 to 9, green in bits 10 to
            // 19, red from bit 20 up. Both pixels of a pair share U at s[1] and V at s[3], with
            // luma at s[0] and s[2].
            std::uint32_t sum = yuy2_luma_table[s[2 * half]] + yuy2_u_table[s[1]] + yuy2_v_table[s[3]];
            out.push_back(clamp_byte(int(sum & 1023) - yuy2_blue_bias));
            out.push_back(clamp_byte(int(sum >> 10 & 1023) - yuy2_green_bias));
            out.push_back(clamp_byte(int(sum >> 20) - yuy2_red_bias));
        }
    return out;
}

// One YV12 row through the integer formula; pixel j takes chroma sample j / 2.
std::vector<std::uint8_t> yv12_reference_row(const std::uint8_t* luma, const std::uint8_t* u,
                                             const std::uint8_t* v, int width) {
    std::vector<std::uint8_t> out;
    for (int j = 0; j < width; ++j) {
        // d comes from U and e from V, so blue uses U and red uses V. Example with Y 235, U and V
        // 128: c is 219, and 298 * 219 = 65262 shifted right by 8 gives 254 for all three bytes.
        int c = luma[j] - 16, d = u[j / 2] - 128, e = v[j / 2] - 128;
        out.push_back(clamp_byte((298 * c + 516 * d) >> 8));
        out.push_back(clamp_byte((298 * c - 100 * d - 208 * e) >> 8));
        out.push_back(clamp_byte((298 * c + 409 * e) >> 8));
    }
    return out;
}

// floor(milli * v / 1000 + 0.5) on integers.
int rounded(int milli, int v) {
    // Adding 500 and then dividing rounds half up. For negative n, the expression rounds toward
    // minus infinity rather than truncating. Example: 1164 * -16 + 500 = -18124, which gives
    // -((18124 + 999) / 1000) = -19, that is floor(-18.124).
    long long n = 1LL * milli * v + 500;
    return int(n >= 0 ? n / 1000 : -((-n + 999) / 1000));
}

// Each term is a coefficient in thousandths applied to the byte minus its offset. For every byte,
// the lane result must fit and equal that rounded value.
TEST(Yuy2Terms, LaneArithmeticEqualsTheRoundedTermForEveryByte) {
    struct {
        const char* term;
        int milli, offset;
        yuy2_terms::result (*value)(int);
    } cases[] = {
        {"luma", 1164, 16, [](int x) { return yuy2_terms::value(yuy2_terms::luma, x); }},
        {"blue U", 2018, 128, [](int x) { return yuy2_terms::value(yuy2_terms::blue_u, x); }},
        {"green U", -391, 128, [](int x) { return yuy2_terms::value(yuy2_terms::green_u, x); }},
        {"red V", 1596, 128, [](int x) { return yuy2_terms::value(yuy2_terms::red_v, x); }},
        {"green V", -813, 128, [](int x) { return yuy2_terms::value(yuy2_terms::green_v, x); }},
    };
    for (const auto& c : cases)
        for (int x = 0; x < 256; ++x) {
            yuy2_terms::result r = c.value(x);
            ASSERT_TRUE(r.fits) << c.term << " " << x;
            ASSERT_EQ(r.value, rounded(c.milli, x - c.offset)) << c.term << " " << x;
        }
}

// Every (Y, U, V) combination: one row per (U, V) with Y running through all 256 values.
TEST(VectorRows, Yuy2EveryLevelMatchesTheTablesForEveryColour) {
    const int pairs = 128;
    std::vector<std::uint8_t> row(4 * pairs), out(6 * pairs);
    // Pair p holds Y values 2p and 2p + 1, so one row of 128 pairs covers all 256 lumas, and the U
    // and V loops below cover the whole cube.
    for (int p = 0; p < pairs; ++p) {
        row[4 * p] = std::uint8_t(2 * p);
        row[4 * p + 2] = std::uint8_t(2 * p + 1);
    }
    const std::vector<vector_level> levels = runnable_levels();
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            for (int p = 0; p < pairs; ++p) {
                row[4 * p + 1] = std::uint8_t(u);
                row[4 * p + 3] = std::uint8_t(v);
            }
            const std::vector<std::uint8_t> want = yuy2_reference_row(row.data(), pairs);
            for (vector_level l : levels) {
                // At 128 pairs every level must convert the whole row, leaving nothing to the
                // caller.
                ASSERT_EQ(yuy2_row_vector(l, out.data(), row.data(), pairs), pairs) << name(l);
                ASSERT_TRUE(out == want) << name(l) << " U " << u << " V " << v;
            }
        }
}

TEST(VectorRows, Yv12EveryLevelMatchesTheFormulaForEveryColour) {
    const int width = 256;
    std::vector<std::uint8_t> luma(width), u_row(width / 2), v_row(width / 2), out(3 * width);
    for (int j = 0; j < width; ++j)
        luma[j] = std::uint8_t(j);
    const std::vector<vector_level> levels = runnable_levels();
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            std::memset(u_row.data(), u, u_row.size());
            std::memset(v_row.data(), v, v_row.size());
            const std::vector<std::uint8_t> want =
                yv12_reference_row(luma.data(), u_row.data(), v_row.data(), width);
            for (vector_level l : levels) {
                ASSERT_EQ(yv12_row_vector(l, out.data(), luma.data(), u_row.data(), v_row.data(), width),
                          width)
                    << name(l);
                ASSERT_TRUE(out == want) << name(l) << " U " << u << " V " << v;
                // Cleared so that the pair call has to write every byte itself rather than pass on
                // the previous result.
                std::fill(out.begin(), out.end(), 0);
                std::vector<std::uint8_t> second(out.size());
                // The same luma row goes to both outputs, so each must equal the single-row
                // result.
                ASSERT_EQ(yv12_row_pair_vector(l, out.data(), second.data(), luma.data(), luma.data(),
                                               u_row.data(), v_row.data(), width),
                          width)
                    << name(l);
                ASSERT_TRUE(out == want && second == want) << name(l) << " pair, U " << u << " V " << v;
            }
        }
}

// A linear congruential generator that keeps the top byte. Its state runs on across calls, so each
// call gives new bytes and the sequence is the same on every run.
struct random_bytes {
    std::uint32_t x = 2024;
    std::vector<std::uint8_t> operator()(std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = std::uint8_t(x >> 24);
        }
        return bytes;
    }
};

// Random frames, row by row, at widths around every step size: each level converts a prefix
// that matches the reference and writes nothing past it (exact-size buffers, so ASan sees reads).
const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 250, 641, 720};

TEST(VectorRows, Yuy2RandomFramesAtOddAndEvenWidths) {
    random_bytes random;
    for (vector_level l : runnable_levels())
        for (int w : widths) {
            // Odd widths drop their last pixel, since a pair is two pixels; width 1 gives zero
            // pairs and empty buffers.
            const int pairs = w / 2, h = 3;
            for (int i = 0; i < h; ++i) {
                const std::vector<std::uint8_t> row = random(std::size_t(4) * pairs);
                std::vector<std::uint8_t> out(std::size_t(6) * pairs, 0xAB);
                const int done = yuy2_row_vector(l, out.data(), row.data(), pairs);
                ASSERT_GE(done, 0);
                ASSERT_LE(done, pairs);
                // At most 15 pairs may be left over: at width 641 done must be at least 305, while
                // at width 17 any count passes.
                EXPECT_GE(done, pairs - 15) << name(l) << " leaves too much to the caller at width " << w;
                std::vector<std::uint8_t> want = yuy2_reference_row(row.data(), done);
                // Padding with the same 0xAB fill makes the whole-buffer comparison also check
                // that nothing past done was written.
                want.resize(out.size(), 0xAB);
                ASSERT_TRUE(out == want) << name(l) << " width " << w << " row " << i;
            }
        }
}

TEST(VectorRows, Yv12RandomFramesAtOddAndEvenWidths) {
    random_bytes random;
    for (vector_level l : runnable_levels())
        for (int w : widths) {
            for (int i = 0; i < 3; ++i) {
                const std::vector<std::uint8_t> luma = random(std::size_t(w)), u = random(std::size_t(w / 2)),
                                                v = random(std::size_t(w / 2));
                std::vector<std::uint8_t> out(std::size_t(3) * w, 0xAB);
                const int done = yv12_row_vector(l, out.data(), luma.data(), u.data(), v.data(), w);
                ASSERT_GE(done, 0);
                // At width 17 this caps done at 16.
                ASSERT_LE(done, w - w % 2) << "an odd last pixel has no chroma sample of its own";
                // Width 720 must reach at least 689 pixels.
                EXPECT_GE(done, w - 31) << name(l) << " leaves too much to the caller at width " << w;
                std::vector<std::uint8_t> want = yv12_reference_row(luma.data(), u.data(), v.data(), done);
                want.resize(out.size(), 0xAB);
                ASSERT_TRUE(out == want) << name(l) << " width " << w << " row " << i;

                // The pair of rows under the same chroma: the same count, each row its own.
                const std::vector<std::uint8_t> luma1 = random(std::size_t(w));
                std::vector<std::uint8_t> out0(out.size(), 0xAB), out1(out.size(), 0xAB);
                // The pair call must stop at the same count as the single-row call; its first row
                // reuses luma and the second has its own.
                ASSERT_EQ(yv12_row_pair_vector(l, out0.data(), out1.data(), luma.data(), luma1.data(),
                                               u.data(), v.data(), w),
                          done)
                    << name(l) << " width " << w;
                std::vector<std::uint8_t> want1 = yv12_reference_row(luma1.data(), u.data(), v.data(), done);
                want1.resize(out.size(), 0xAB);
                ASSERT_TRUE(out0 == want && out1 == want1) << name(l) << " pair, width " << w << " row " << i;
            }
        }
}

TEST(VectorRows, LevelNoneLeavesEverythingToTheCaller) {
    std::uint8_t row[64] = {}, out[96] = {}, out1[96] = {};
    // Level none returns 0 from every kernel, leaving the whole row to the caller.
    EXPECT_EQ(yuy2_row_vector(vector_level::none, out, row, 16), 0);
    EXPECT_EQ(yv12_row_vector(vector_level::none, out, row, row, row, 32), 0);
    EXPECT_EQ(yv12_row_pair_vector(vector_level::none, out, out1, row, row, row, row, 32), 0);
}

} // namespace
