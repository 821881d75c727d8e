#pragma once
// Rows of an uncompressed (BI_RGB) device-independent bitmap: each row's bits rounded up to whole
// 32-bit words. Every layer that lays out, reads or sizes DIB pixels takes the rule from here.
//
// Computed in 64 bits, so no width a header can carry overflows; a width that is not positive has
// rows of 0 bytes.

#include "platform/win32/types.h"

#include <cstdint>

namespace tvx::win32 {

// Bytes of one row of `width` pixels of `bit_count` bits.
constexpr std::int64_t dib_stride(std::int64_t width, int bit_count) {
    return width > 0 ? (width * bit_count + 31) / 32 * 4 : 0;
}

// Bytes of the frame's pixels: rows times the height's magnitude (a negative height is a top-down
// frame). biSizeImage may legally be 0 for BI_RGB, so a reader computes this rather than trust it.
constexpr std::int64_t dib_image_size(const BITMAPINFOHEADER& h) {
    const std::int64_t rows = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    return dib_stride(h.biWidth, h.biBitCount) * rows;
}

} // namespace tvx::win32
