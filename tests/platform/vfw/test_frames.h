#pragma once
// Frames and folders for the codec and AVI tests.

#include "platform/win32/dib.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vfw/codec_driver.h"

namespace avi_test {

// A bottom-up BI_RGB picture of smooth gradients that moves with n, so JPEG keeps it well.
inline std::vector<BYTE> picture(LONG width, LONG height, WORD bits, int n) {
    DWORD stride = tvx::win32::dib_stride(width, bits);
    std::vector<BYTE> p(std::size_t(stride) * height, 0);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* px = p.data() + std::size_t(y) * stride + std::size_t(x) * (bits / 8);
            px[0] = BYTE((x + n * 3) * 255 / (width + 1));
            px[1] = BYTE(y * 255 / height);
            px[2] = BYTE(128 + 100 * std::sin((x + y + n) / 40.0));
        }
    return p;
}

// The colour (B, G, R) that names frame i: neighbouring frames differ by at least 29 in every channel.
struct colour {
    BYTE b, g, r;
};
inline colour colour_of(int i) {
    return {BYTE(30 + i * 47 % 200), BYTE(30 + i * 29 % 190), BYTE(30 + i * 71 % 190)};
}

// A bottom-up frame whose upper half is frame i's colour and whose lower half is white, so both the
// frame and which way up it is can be read back, also through JPEG.
inline std::vector<BYTE> coded_frame(LONG width, LONG height, WORD bits, int i) {
    DWORD stride = tvx::win32::dib_stride(width, bits);
    std::vector<BYTE> p(std::size_t(stride) * height, 0);
    const colour c = colour_of(i);
    for (LONG row = 0; row < height; ++row) // row 0 is the bottom
        for (LONG x = 0; x < width; ++x) {
            BYTE* px = p.data() + std::size_t(row) * stride + std::size_t(x) * (bits / 8);
            bool upper = row >= height / 2;
            px[0] = upper ? c.b : 255;
            px[1] = upper ? c.g : 255;
            px[2] = upper ? c.r : 255;
        }
    return p;
}

// Whether a bottom-up 24-bit frame shows frame i's coding: probed in the middle of each half, each
// channel within tolerance.
inline ::testing::AssertionResult shows_frame(const BYTE* bits, LONG width, LONG height, int i,
                                              int tolerance) {
    DWORD stride = tvx::win32::dib_stride(width, 24);
    const colour c = colour_of(i);
    auto near = [&](const BYTE* px, colour want) {
        return std::abs(px[0] - want.b) <= tolerance && std::abs(px[1] - want.g) <= tolerance &&
               std::abs(px[2] - want.r) <= tolerance;
    };
    const BYTE* upper = bits + std::size_t(height * 3 / 4) * stride + std::size_t(width / 2) * 3;
    const BYTE* lower = bits + std::size_t(height / 4) * stride + std::size_t(width / 2) * 3;
    if (near(upper, c) && near(lower, {255, 255, 255})) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "upper half " << int(upper[0]) << "," << int(upper[1]) << "," << int(upper[2]) << " lower half "
           << int(lower[0]) << "," << int(lower[1]) << "," << int(lower[2]) << ", frame " << i << " is "
           << int(c.b) << "," << int(c.g) << "," << int(c.r) << " over white";
}

inline BITMAPINFOHEADER rgb_header(LONG width, LONG height, WORD bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
    h.biSizeImage = tvx::win32::dib_image_size(h);
    return h;
}

// Peak signal-to-noise ratio of the colour bytes of two 24-bit frames.
inline double psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

using temp_folder = tvx::test::temp_folder;

} // namespace avi_test
