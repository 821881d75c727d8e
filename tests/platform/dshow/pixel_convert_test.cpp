/*
 * Checks the YUV-to-RGB converters against a per-pixel reference. random_frame fills a repeatable
 * frame for each case, and reference_top_down runs yuv_pixel over every pixel into a top-down
 * 3-byte image. The two tests compare yuv_to_rgb's bottom-up 24- and 32-bit output, and
 * to_bgrx_top_down's padded 4-byte rows, against that reference. Outputs and reference all start
 * as 0xEE, so a pixel the converter must skip can be told from one it wrote.
 */
#include "platform/dshow/pixel_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace tvx::dshow {
namespace {

struct Case {
    const char* name;
    GUID subtype;
    long width, height;
};

// Bytes in one frame: YUY2 holds 2 bytes a pixel (64x48 gives 6144), and planar holds a full luma
// plane plus two quarter-size chroma planes (38x6 gives 228 + 2*19*3 = 342).
long frame_size(const Case& c) {
    return c.subtype == MEDIASUBTYPE_YUY2 ? c.width * c.height * 2
                                          : c.width * c.height + 2 * (c.width / 2) * (c.height / 2);
}

// Every pixel of a YUV frame by yuv_pixel, row y top-down, as (x, y) -> B, G, R.
std::vector<BYTE> reference_top_down(const Case& c, const std::vector<BYTE>& src) {
    std::vector<BYTE> out(std::size_t(c.width * c.height * 3), 0xEE);
    const long w = c.width, h = c.height;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            int luma, u, v;
            if (c.subtype == MEDIASUBTYPE_YUY2) {
                if (x / 2 * 2 + 1 >= w) continue; // an odd last column has no pair
                // Each YUY2 pair of pixels takes four bytes, Y0 U Y1 V, so x picks its luma at
                // offset 0 or 2 and shares the pair's U and V.
                const BYTE* q = &src[std::size_t(y * w * 2 + x / 2 * 4)];
                luma = q[x % 2 * 2];
                u = q[1];
                v = q[3];
            } else {
                // In this planar layout the V plane follows luma and U follows V; for w = 64,
                // pixel (5, 3) reads chroma entry 1 * 32 + 2 = 34 of each plane.
                const long chroma = (y / 2) * (w / 2) + x / 2;
                luma = src[std::size_t(y * w + x)];
                v = src[std::size_t(w * h + chroma)];
                u = src[std::size_t(w * h + (w / 2) * (h / 2) + chroma)];
            }
            yuv_pixel(luma, u, v, &out[std::size_t((y * w + x) * 3)]);
        }
    return out;
}

std::vector<BYTE> random_frame(const Case& c) {
    // Seeded from the size, so each case gets the same bytes on every run and a failure can be
    // replayed.
    std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.height));
    std::vector<BYTE> src(std::size_t(frame_size(c)));
    for (BYTE& b : src)
        b = BYTE(random());
    return src;
}

// YV12 frames have even sizes; YUY2 rows may end in an odd column, which has no pair and stays as it was.
const Case cases[] = {{"yuy2", MEDIASUBTYPE_YUY2, 64, 48},
                      {"yuy2 odd width", MEDIASUBTYPE_YUY2, 37, 5},
                      {"yuy2 width not a multiple of 8", MEDIASUBTYPE_YUY2, 42, 3},
                      {"yuy2 one row", MEDIASUBTYPE_YUY2, 512, 1},
                      {"yv12", MEDIASUBTYPE_YV12, 64, 48},
                      {"yv12 small", MEDIASUBTYPE_YV12, 38, 6}};

TEST(PixelConvert, YuvFramesBecomeBottomUpRgbExactlyAsEachPixelComputes) {
    for (const Case& c : cases)
        for (int bits : {24, 32}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
            const std::vector<BYTE> src = random_frame(c);
            const std::vector<BYTE> want = reference_top_down(c, src);
            const int bpp = bits / 8;
            std::vector<BYTE> got(std::size_t(c.width * c.height * bpp), 0xEE);
            yuv_to_rgb({c.subtype, c.width, c.height, frame_size(c)}, src.data(), got.data(), bits);
            long wrong = 0;
            for (long y = 0; y < c.height; ++y)
                for (long x = 0; x < c.width; ++x) {
                    // yuv_to_rgb writes bottom-up, so reference row y is compared with output row
                    // height - 1 - y.
                    const BYTE* p = &got[std::size_t(((c.height - 1 - y) * c.width + x) * bpp)];
                    const BYTE* q = &want[std::size_t((y * c.width + x) * 3)];
                    // The fourth byte of a 32-bit pixel must be zero, except where the reference
                    // pixel is still 0xEE, meaning it was skipped and the output must be
                    // untouched.
                    wrong += std::memcmp(p, q, 3) != 0 || (bpp == 4 && q[0] != 0xEE && p[3] != 0);
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST(PixelConvert, YuvFramesBecomeTopDownBgrxAtTheGivenStride) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> src = random_frame(c);
        const std::vector<BYTE> want = reference_top_down(c, src);
        // Twelve bytes past each row's pixels give padding that the converter must leave at 0xEE,
        // which the pad loop checks.
        const int stride = int(c.width) * 4 + 12;
        std::vector<BYTE> got(std::size_t(stride * c.height), 0xEE);
        to_bgrx_top_down({c.subtype, c.width, c.height, frame_size(c)}, src.data(), got.data(), stride);
        long wrong = 0;
        for (long y = 0; y < c.height; ++y) {
            for (long x = 0; x < c.width; ++x) {
                const BYTE* p = &got[std::size_t(y * stride + x * 4)];
                const BYTE* q = &want[std::size_t((y * c.width + x) * 3)];
                wrong += std::memcmp(p, q, 3) != 0 || (q[0] != 0xEE && p[3] != 0);
            }
            for (long pad = c.width * 4; pad < stride; ++pad)
                wrong += got[std::size_t(y * stride + pad)] != 0xEE;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace tvx::dshow
