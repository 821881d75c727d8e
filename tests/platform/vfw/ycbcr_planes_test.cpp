// The camera's YCbCr frames turned into a JPEG's full-range planes: every sample against the mapping
// done one sample at a time, at widths that leave the vector steps a tail and heights that end inside a
// band.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/vfw/frame_format.h"
#include "platform/vfw/ycbcr_planes.h"

namespace {

using tvx::vfw::FOURCC_YUY2;
using tvx::vfw::FOURCC_YV12;
using tvx::vfw::ycbcr_planes;

// Studio range [low, high] to 0..255 in the coder's fixed point: 255 / (high - low) as scale / 1024, and
// 28 / 64 of a step added before the truncation.
int full_range(int v, int low, int high, int scale) {
    return (((std::clamp(v, low, high) - low) * 64 + 28) * scale) >> 16;
}
int luma_of(int v) {
    return full_range(v, 16, 235, 1192);
}
int chroma_of(int v) {
    return full_range(v, 16, 240, 1166);
}

TEST(YcbcrPlanes, EverySampleIsTheCamerasInFullRangeWithTheEdgesRepeated) {
    struct frame_case {
        DWORD fourcc;
        LONG w, h;
    };
    const frame_case cases[] = {{FOURCC_YUY2, 720, 24}, {FOURCC_YUY2, 50, 20}, {FOURCC_YUY2, 6, 2},
                                {FOURCC_YV12, 720, 24}, {FOURCC_YV12, 50, 20}, {FOURCC_YV12, 6, 2}};
    std::mt19937 random(7);
    for (const frame_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.fourcc == FOURCC_YUY2 ? "YUY2 " : "YV12 ") << c.w << "x" << c.h);
        const std::size_t w = std::size_t(c.w), h = std::size_t(c.h);
        std::vector<BYTE> frame(c.fourcc == FOURCC_YUY2 ? w * h * 2 : w * h * 3 / 2);
        for (BYTE& b : frame)
            b = BYTE(random());
        // The sample of the frame at a pixel, the rows below the last one repeating it.
        auto y_at = [&](std::size_t x, std::size_t y) {
            y = std::min(y, h - 1);
            return c.fourcc == FOURCC_YUY2 ? frame[y * w * 2 + 2 * x] : frame[y * w + x];
        };
        auto chroma_at = [&](std::size_t cx, std::size_t cy, bool cr) {
            if (c.fourcc == FOURCC_YUY2) {
                auto at = [&](std::size_t y) {
                    return frame[std::min(y, h - 1) * w * 2 + 4 * cx + (cr ? 3 : 1)];
                };
                return (at(2 * cy) + at(2 * cy + 1) + 1) >> 1;
            }
            const std::size_t quarter = (w / 2) * (h / 2);
            const BYTE* v_plane = frame.data() + w * h;
            const BYTE* plane = cr ? v_plane : v_plane + quarter;
            return int(plane[std::min(cy, h / 2 - 1) * (w / 2) + cx]);
        };
        ycbcr_planes planes;
        planes.reset(c.fourcc, c.w, c.h);
        const std::size_t padded_w = (w + 15) / 16 * 16, padded_cw = (w / 2 + 7) / 8 * 8;
        for (std::size_t first = 0; first < h; first += ycbcr_planes::band_rows) {
            planes.convert_band(frame.data(), int(first));
            for (int i = 0; i < ycbcr_planes::band_rows; ++i)
                for (std::size_t x = 0; x < padded_w; ++x)
                    ASSERT_EQ(planes.luma_row(i)[x],
                              luma_of(y_at(std::min(x, w - 1), first + std::size_t(i))))
                        << "luma x " << x << " row " << first + std::size_t(i);
            for (int i = 0; i < ycbcr_planes::band_rows / 2; ++i)
                for (std::size_t x = 0; x < padded_cw; ++x) {
                    const std::size_t cx = std::min(x, w / 2 - 1), cy = first / 2 + std::size_t(i);
                    ASSERT_EQ(planes.cb_row(i)[x], chroma_of(chroma_at(cx, cy, false)))
                        << "cb x " << x << " row " << cy;
                    ASSERT_EQ(planes.cr_row(i)[x], chroma_of(chroma_at(cx, cy, true)))
                        << "cr x " << x << " row " << cy;
                }
        }
    }
}

} // namespace
