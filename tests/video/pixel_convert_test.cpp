#include "video/pixel_convert.h"
#include "video/pixel_rows.h"
#include "video/yuy2_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace kolbrin;
using Bgr = std::array<int, 3>;

// A 24-bit bottom-up picture: row 0 of `pixels` is the bottom row in memory.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> memory;
    Picture(int w, int h) : width(w), height(h), memory(std::size_t(w) * h * 3, 0xAB) {}
    // Pixel at (x, y) with y counted from the picture's top.
    Bgr at(int x, int y) const {
        const std::uint8_t* p = memory.data() + (std::size_t(height - 1 - y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

Bgr yuy2_pixel(int y, int u, int v, int which = 0) {
    std::uint8_t pair[4] = {std::uint8_t(y), std::uint8_t(u), std::uint8_t(y), std::uint8_t(v)};
    Picture out(2, 1);
    yuy2_to_rgb24(out.memory.data(), pair, 2, 1);
    return out.at(which, 0);
}

Bgr yv12_pixel(int y, int u, int v) {
    // 2 x 2 frame: four luma bytes, then V, then U.
    std::uint8_t frame[6] = {std::uint8_t(y), std::uint8_t(y), std::uint8_t(y),
                             std::uint8_t(y), std::uint8_t(v), std::uint8_t(u)};
    Picture out(2, 2);
    yv12_to_rgb24(out.memory.data(), frame, 2, 2);
    return out.at(0, 0);
}

TEST(Yuy2Convert, PairsGiveTheTableColours) {
    std::uint8_t pair[4] = {16, 128, 235, 128};
    Picture out(2, 1);
    yuy2_to_rgb24(out.memory.data(), pair, 2, 1);
    EXPECT_EQ(out.at(0, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(out.at(1, 0), (Bgr{255, 255, 255}));

    struct {
        int y, u, v;
        Bgr want;
    } cases[] = {
        {81, 90, 240, {0, 0, 255}}, // pure red
        {126, 128, 128, {128, 128, 128}},
        {0, 0, 0, {0, 135, 0}}, // blue and red far below zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(yuy2_pixel(c.y, c.u, c.v), c.want) << c.y << "," << c.u << "," << c.v;
}

TEST(Yuy2Convert, EveryValueStaysInsideTheTablesAndMatchesTheRoundedFormula) {
    // Sweeps the Y, U, V cube, a whole row of U values per frame so that every code path of
    // the converter sees them (ASan watches the clamp table).
    auto round_half_up = [](double x) { return int(std::floor(x + 0.5 + 1e-9)); };
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    std::vector<std::uint8_t> frame(256 * 4);
    Picture out(512, 1);
    for (int y = 0; y < 256; y += 3)
        for (int v = 0; v < 256; v += 5) {
            for (int u = 0; u < 256; ++u) {
                frame[4 * u] = frame[4 * u + 2] = std::uint8_t(y);
                frame[4 * u + 1] = std::uint8_t(u);
                frame[4 * u + 3] = std::uint8_t(v);
            }
            yuy2_to_rgb24(out.memory.data(), frame.data(), 512, 1);
            int k = round_half_up(1.164 * (y - 16));
            for (int u = 0; u < 256; ++u) {
                Bgr want = {clamp(k + round_half_up(2.018 * (u - 128))),
                            clamp(k + round_half_up(-0.391 * (u - 128)) + round_half_up(-0.813 * (v - 128))),
                            clamp(k + round_half_up(1.596 * (v - 128)))};
                ASSERT_EQ(out.at(2 * u, 0), want) << y << "," << u << "," << v;
                ASSERT_EQ(out.at(2 * u + 1, 0), want) << y << "," << u << "," << v;
            }
        }
}

// The table path pixel by pixel, as the tables are defined.
std::vector<std::uint8_t> yuy2_reference(const std::vector<std::uint8_t>& src, int w, int h) {
    std::vector<std::uint8_t> out(std::size_t(w) * h * 3, 0xAB);
    const std::uint8_t* s = src.data();
    for (int row = 0; row < h; ++row)
        for (int pair = 0; pair < w / 2; ++pair, s += 4)
            for (int half = 0; half < 2; ++half) {
                std::uint32_t sum = yuy2_luma_table[s[2 * half]] + yuy2_u_table[s[1]] + yuy2_v_table[s[3]];
                std::uint8_t* p = out.data() + (std::size_t(h - 1 - row) * w + 2 * pair + half) * 3;
                p[0] = yuy2_clamp_table[int(sum & 1023) - yuy2_blue_bias + yuy2_clamp_zero];
                p[1] = yuy2_clamp_table[int(sum >> 10 & 1023) - yuy2_green_bias + yuy2_clamp_zero];
                p[2] = yuy2_clamp_table[int(sum >> 20) - yuy2_red_bias + yuy2_clamp_zero];
            }
    return out;
}

TEST(Yuy2Convert, WholeFramesMatchTheTablesAtEveryWidth) {
    std::uint32_t x = 7;
    for (int w : {2, 6, 8, 10, 16, 24, 26, 30, 642})
        for (int h : {1, 3}) {
            std::vector<std::uint8_t> src(std::size_t(w) * h * 2);
            for (auto& b : src) {
                x = x * 1664525u + 1013904223u;
                b = std::uint8_t(x >> 24);
            }
            Picture out(w, h);
            yuy2_to_rgb24(out.memory.data(), src.data(), w, h);
            ASSERT_TRUE(out.memory == yuy2_reference(src, w, h)) << w << " x " << h;
        }
}

TEST(Yv12Convert, IntegerFormulaWithoutRoundingTerm) {
    struct {
        int y, u, v;
        Bgr want;
    } cases[] = {
        {16, 128, 128, {0, 0, 0}},        {126, 128, 128, {128, 128, 128}}, {235, 128, 128, {254, 254, 254}},
        {255, 128, 128, {255, 255, 255}}, {81, 90, 240, {0, 0, 254}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(yv12_pixel(c.y, c.u, c.v), c.want) << c.y << "," << c.u << "," << c.v;
}

// A 4 x 4 YUY2 frame whose luma encodes the position: the top source row must land in the top
// row of the picture and pixels keep their left-to-right order.
TEST(Yuy2Convert, TopSourceRowLandsInTheTopRow) {
    const int w = 4, h = 4;
    std::vector<std::uint8_t> frame;
    for (int row = 0; row < h; ++row)
        for (int pair = 0; pair < w / 2; ++pair)
            frame.insert(frame.end(), {std::uint8_t(16 + 40 * row + 10 * pair), 128,
                                       std::uint8_t(21 + 40 * row + 10 * pair), 128});
    Picture out(w, h);
    yuy2_to_rgb24(out.memory.data(), frame.data(), w, h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            int y = 16 + 40 * row + 10 * (x / 2) + 5 * (x % 2);
            EXPECT_EQ(out.at(x, row), yuy2_pixel(y, 128, 128)) << x << "," << row;
        }
}

TEST(Yv12Convert, PlanesAreYThenVThenUAndTopRowLandsOnTop) {
    // 4 x 2: chroma planes of 2 x 1; left half red-ish, right half blue-ish.
    const int w = 4, h = 2;
    std::vector<std::uint8_t> frame = {81,  81,  41, 41, // top luma row
                                       16,  16,  16, 16, // bottom luma row: black
                                       240, 110,         // V plane
                                       90,  240};        // U plane
    Picture out(w, h);
    yv12_to_rgb24(out.memory.data(), frame.data(), w, h);
    EXPECT_EQ(out.at(0, 0), yv12_pixel(81, 90, 240));
    EXPECT_EQ(out.at(1, 0), yv12_pixel(81, 90, 240));
    EXPECT_EQ(out.at(2, 0), yv12_pixel(41, 240, 110));
    EXPECT_EQ(out.at(3, 0), yv12_pixel(41, 240, 110));
    EXPECT_EQ(out.at(0, 1), yv12_pixel(16, 90, 240));
    EXPECT_EQ(out.at(3, 1), yv12_pixel(16, 240, 110));
}

TEST(Yv12Convert, OddSizesStayInsideTheChromaPlanes) {
    // 5 x 3 frame: chroma planes of 2 x 1 bytes; the last column and row reuse the last chroma.
    const int w = 5, h = 3;
    std::vector<std::uint8_t> frame(std::size_t(w) * h, 126);
    frame.insert(frame.end(), {128, 240});  // V
    frame.insert(frame.end(), {128, 90});   // U
    std::vector<std::uint8_t> exact(frame); // a heap block of exactly the planes' size
    Picture out(w, h);
    yv12_to_rgb24(out.memory.data(), exact.data(), w, h);
    EXPECT_EQ(out.at(4, 2), yv12_pixel(126, 90, 240));
    EXPECT_EQ(out.at(0, 2), yv12_pixel(126, 128, 128));

    Picture tiny(1, 1);
    std::uint8_t one = 16;
    yv12_to_rgb24(tiny.memory.data(), &one, 1, 1);
    EXPECT_EQ(tiny.at(0, 0), (Bgr{0xAB, 0xAB, 0xAB}));
}

} // namespace

namespace {

// The YV12 formula pixel by pixel, as plainly as it reads.
std::vector<std::uint8_t> yv12_reference(const std::vector<std::uint8_t>& src, int w, int h) {
    auto clamp = [](int x) { return std::uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); };
    const int cw = w / 2, ch = h / 2;
    std::vector<std::uint8_t> out(std::size_t(w) * h * 3);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            int ci = std::min(i / 2, ch - 1), cj = std::min(j / 2, cw - 1);
            int c = src[std::size_t(i) * w + j] - 16;
            int e = src[std::size_t(w) * h + std::size_t(ci) * cw + cj] - 128;
            int d = src[std::size_t(w) * h + std::size_t(cw) * ch + std::size_t(ci) * cw + cj] - 128;
            std::uint8_t* p = out.data() + (std::size_t(h - 1 - i) * w + j) * 3;
            p[0] = clamp((298 * c + 516 * d) >> 8);
            p[1] = clamp((298 * c - 100 * d - 208 * e) >> 8);
            p[2] = clamp((298 * c + 409 * e) >> 8);
        }
    return out;
}

// Every vector level this processor runs against the plain rows, over frame sizes around each
// kernel's step (16, 32, 64 pixels), odd widths and heights, and the camera sizes.
TEST(FrameConvert, EveryLevelMatchesThePlainRowsAtEverySize) {
    std::uint32_t x = 31;
    const int widths[] = {2, 3, 15, 16, 17, 31, 32, 33, 34, 63, 64, 65, 66, 95, 97, 641, 720};
    const int heights[] = {1, 2, 3, 4, 5, 576};
    for (vector_level l :
         {vector_level::sse2, vector_level::ssse3, vector_level::avx2, vector_level::avx512}) {
        if (l > best_vector_level()) break;
        for (int w : widths)
            for (int h : heights) {
                if (h == 576 && w < 641) continue;
                std::vector<std::uint8_t> src(std::size_t(w) * h * 2);
                for (auto& b : src) {
                    x = x * 1664525u + 1013904223u;
                    b = std::uint8_t(x >> 24);
                }
                Picture plain(w, h), fast(w, h);
                yuy2_to_rgb24(vector_level::none, plain.memory.data(), src.data(), w, h);
                yuy2_to_rgb24(l, fast.memory.data(), src.data(), w, h);
                ASSERT_TRUE(plain.memory == fast.memory)
                    << "YUY2 level " << int(l) << ", " << w << " x " << h;
                Picture plain12(w, h), fast12(w, h);
                yv12_to_rgb24(vector_level::none, plain12.memory.data(), src.data(), w, h);
                yv12_to_rgb24(l, fast12.memory.data(), src.data(), w, h);
                ASSERT_TRUE(plain12.memory == fast12.memory)
                    << "YV12 level " << int(l) << ", " << w << " x " << h;
            }
    }
}

TEST(Yv12Convert, WholeFramesMatchTheFormulaAtEveryWidth) {
    std::uint32_t x = 99;
    for (int w : {2, 7, 8, 9, 16, 23, 24, 30, 31, 64, 642})
        for (int h : {2, 3, 6}) {
            std::vector<std::uint8_t> src(std::size_t(w) * h + 2 * std::size_t(w / 2) * (h / 2));
            for (auto& b : src) {
                x = x * 1664525u + 1013904223u;
                b = std::uint8_t(x >> 24);
            }
            Picture out(w, h);
            yv12_to_rgb24(out.memory.data(), src.data(), w, h);
            ASSERT_TRUE(out.memory == yv12_reference(src, w, h)) << w << " x " << h;
        }
}

} // namespace
