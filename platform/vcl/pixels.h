#pragma once
// Pixel copying between surfaces of 3 or 4 bytes per pixel.

#include "platform/vcl/graphics.h"

namespace vcl {

// Scales the source rectangle onto the destination rectangle, nearest pixel; either rectangle may be
// mirrored (negative extent) or reach past its surface: pixels outside either surface are left alone.
// With a key (0x00BBGGRR, not negative), source pixels of that colour are left out.
void stretch_copy(const surface& dst, const TRect& dst_rect, const surface& src, const TRect& src_rect,
                  TColor key = -1);

inline void put_pixel(BYTE* p, COLORREF rgb) {
    p[0] = BYTE(rgb >> 16);
    p[1] = BYTE(rgb >> 8);
    p[2] = BYTE(rgb);
}

} // namespace vcl
