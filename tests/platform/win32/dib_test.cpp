#include "platform/win32/dib.h"

#include <gtest/gtest.h>

#include <limits>

namespace tvx::win32 {
namespace {

struct row_case {
    std::int64_t width;
    int bits;
    std::int64_t stride;
};

// Rows end on 32-bit words for every depth; rows one pixel either side of a word boundary show an
// off-by-one, the widest header width shows an overflow.
constexpr row_case row_cases[] = {
    {1, 1, 4},
    {32, 1, 4},
    {33, 1, 8},
    {1, 8, 4},
    {4, 8, 4},
    {5, 8, 8},
    {1, 16, 4},
    {2, 16, 4},
    {3, 16, 8},
    {1, 24, 4},
    {3, 24, 12},
    {5, 24, 16},
    {640, 24, 1920},
    {641, 24, 1924},
    {1, 32, 4},
    {641, 32, 2564},
    {0, 24, 0},
    {-1, 24, 0},
    {-100, 32, 0},
    {std::numeric_limits<LONG>::max(), 32, std::int64_t(std::numeric_limits<LONG>::max()) * 4},
};

TEST(DibRows, EndOnWholeWordsWithoutOverflow) {
    for (const row_case& c : row_cases)
        EXPECT_EQ(dib_stride(c.width, c.bits), c.stride) << c.width << " x " << c.bits << " bits";
}

TEST(DibRows, ImageSizeCountsTopDownRowsLikeBottomUpOnes) {
    BITMAPINFOHEADER h{};
    h.biWidth = 5;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    for (LONG height : {3, -3}) {
        h.biHeight = height;
        EXPECT_EQ(dib_image_size(h), 16 * 3) << height;
    }
    h.biHeight = std::numeric_limits<LONG>::min();
    EXPECT_EQ(dib_image_size(h), 16 * (std::int64_t(1) << 31));
}

} // namespace
} // namespace tvx::win32
