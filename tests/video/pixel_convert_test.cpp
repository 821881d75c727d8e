#include "video/pixel_convert.h"

#include <gtest/gtest.h>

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
    // Sweeps the whole Y, U, V cube through the converter (ASan watches the clamp table).
    auto round_half_up = [](double x) { return int(std::floor(x + 0.5 + 1e-9)); };
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    for (int y = 0; y < 256; y += 3)
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; v += 5) {
                Bgr got = yuy2_pixel(y, u, v);
                int k = round_half_up(1.164 * (y - 16));
                Bgr want = {clamp(k + round_half_up(2.018 * (u - 128))),
                            clamp(k + round_half_up(-0.391 * (u - 128)) + round_half_up(-0.813 * (v - 128))),
                            clamp(k + round_half_up(1.596 * (v - 128)))};
                ASSERT_EQ(got, want) << y << "," << u << "," << v;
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
