/*
 * Checks and builds BITMAPINFOHEADER formats for uncompressed BGR frames and for YUY2 or YV12
 * camera frames, and copies pixel rows between 24- and 32-bit layouts. is_stored_rgb_frame reuses
 * is_rgb_frame on a copy whose height is made positive. is_ycbcr_frame checks the given image size
 * against the size ycbcr_frame computes, so both follow one sizing rule. Row strides come from
 * win32::dib_stride.
 */
#include "platform/vfw/frame_format.h"
#include "platform/win32/dib.h"

#include <cstdint>
#include <cstring>

namespace tvx::vfw {

bool is_rgb_frame(const BITMAPINFOHEADER* format) {
    return format != nullptr && format->biSize >= sizeof(BITMAPINFOHEADER) &&
           format->biCompression == BI_RGB && (format->biBitCount == 24 || format->biBitCount == 32) &&
           format->biWidth > 0 && format->biWidth <= max_frame_side && format->biHeight > 0 &&
           format->biHeight <= max_frame_side;
}

bool is_stored_rgb_frame(const BITMAPINFOHEADER* format) {
    // A null format or a non-negative height goes straight to is_rgb_frame, which rejects null and
    // zero heights itself.
    if (format == nullptr || format->biHeight >= 0) return is_rgb_frame(format);
    BITMAPINFOHEADER upright = *format;
    upright.biHeight = -format->biHeight;
    return is_rgb_frame(&upright);
}

bool same_frame_size(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b) {
    // The height is widened to 64 bits before it is negated, so the most negative LONG cannot
    // overflow.
    auto rows = [](LONG h) { return h < 0 ? -std::int64_t(h) : std::int64_t(h); };
    return a->biWidth == b->biWidth && rows(a->biHeight) == rows(b->biHeight);
}

BITMAPINFOHEADER rgb_frame(LONG width, LONG height, WORD bit_count) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bit_count;
    h.biCompression = BI_RGB;
    // This is computed last because dib_image_size reads the fields set above.
    h.biSizeImage = win32::dib_image_size(h);
    return h;
}

void convert_rgb(const BYTE* from, WORD from_bits, BYTE* to, WORD to_bits, LONG width, LONG height) {
    DWORD from_stride = win32::dib_stride(width, from_bits);
    DWORD to_stride = win32::dib_stride(width, to_bits);
    if (from_bits == to_bits) {
        // With equal depths both strides match, so one copy moves every row, padding included.
        std::memcpy(to, from, std::size_t(from_stride) * DWORD(height));
        return;
    }
    int from_step = from_bits / 8;
    int to_step = to_bits / 8;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* s = from + std::size_t(y) * from_stride;
        BYTE* d = to + std::size_t(y) * to_stride;
        for (LONG x = 0; x < width; ++x, s += from_step, d += to_step) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // Widening sets the fourth byte to 0; narrowing never reads the source's fourth byte.
            if (to_step == 4) d[3] = 0;
        }
        // This clears the rest of the destination stride after the last pixel, so padding bytes
        // are never left stale.
        std::memset(d, 0, to_stride - DWORD(width) * to_step);
    }
}

bool is_ycbcr_frame(const BITMAPINFOHEADER* format) {
    if (format == nullptr || format->biSize < sizeof(BITMAPINFOHEADER)) return false;
    const LONG w = format->biWidth, h = format->biHeight;
    // Sides must be even because YV12 subsamples chroma 2 x 2 and YUY2 stores pixels in pairs.
    if (w < 2 || h < 2 || w > max_frame_side || h > max_frame_side || w % 2 != 0 || h % 2 != 0) return false;
    const bool yuy2 = format->biCompression == FOURCC_YUY2 && format->biBitCount == 16;
    const bool yv12 = format->biCompression == FOURCC_YV12 && format->biBitCount == 12;
    // The declared size may exceed the packed frame size but must not fall short of it.
    return (yuy2 || yv12) && format->biSizeImage >= ycbcr_frame(w, h, format->biCompression).biSizeImage;
}

BITMAPINFOHEADER ycbcr_frame(LONG width, LONG height, DWORD fourcc) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    // Any code other than YV12 is given 16 bits a pixel.
    h.biBitCount = fourcc == FOURCC_YV12 ? 12 : 16;
    h.biCompression = fourcc;
    // For example, 640 x 480 YV12 gives 640*480*12/8 = 460800 bytes, and YUY2 gives 614400.
    h.biSizeImage = DWORD(width) * DWORD(height) * h.biBitCount / 8;
    return h;
}

} // namespace tvx::vfw
