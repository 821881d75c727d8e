#pragma once
// Conversions between the platform's uncompressed formats (ITU-R BT.601, studio range), for
// the decompressor, the renderer and the capture sources. YUV frames are top-down; DirectShow
// RGB frames are bottom-up with B, G, R(, X) byte order.

#include "platform/dshow/video_shape.h"

namespace tvx::dshow {

// A YUY2 or YV12 frame into a bottom-up RGB frame of 24 or 32 bits.
void yuv_to_rgb(const VideoShape& in, const BYTE* src, BYTE* dst, int bits);
// Any of the four formats into 32-bit BGRX pixels, top row first, rows stride bytes apart.
void to_bgrx_top_down(const VideoShape& in, const BYTE* src, BYTE* dst, int stride);

// One pixel, clamped.
inline void yuv_pixel(int y, int u, int v, BYTE* bgr) {
    int c = 298 * (y - 16), d = u - 128, e = v - 128;
    auto clamp = [](int x) { return BYTE(x < 0 ? 0 : x > 255 ? 255 : x); };
    bgr[0] = clamp((c + 516 * d + 128) >> 8);
    bgr[1] = clamp((c - 100 * d - 208 * e + 128) >> 8);
    bgr[2] = clamp((c + 409 * e + 128) >> 8);
}

} // namespace tvx::dshow
