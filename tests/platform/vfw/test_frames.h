#pragma once
// Frames and folders for the codec and AVI tests.

#include "tests/temp_folder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vfw/codec_driver.h"

namespace avi_test {

// A bottom-up BI_RGB picture of smooth gradients that moves with n, so JPEG keeps it well.
inline std::vector<BYTE> picture(LONG width, LONG height, WORD bits, int n) {
    DWORD stride = tvx::vfw::dib_stride(width, bits);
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

inline BITMAPINFOHEADER rgb_header(LONG width, LONG height, WORD bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
    h.biSizeImage = tvx::vfw::dib_image_size(h);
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
