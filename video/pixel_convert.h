#pragma once
// Frame converters into a 24-bit bottom-up bitmap whose rows are exactly width * 3 bytes.
// `bottom_row` is the bitmap's lowest address (its bottom row); in both cases the top row of
// the source lands in the bitmap's top row and the bytes are written B, G, R.

#include <cstdint>

namespace kolbrin {

// YUY2: rows of width / 2 pairs Y0 U Y1 V, top row first, converted through the YUY2 tables.
void yuy2_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height);

// YV12: the luma plane, then the V plane, then the U plane, each chroma plane of
// (width / 2) x (height / 2) bytes; integer formula ((298 C + ...) >> 8, clamped). An odd last
// row or column reuses the last chroma row or column; frames under 2 x 2 convert nothing.
void yv12_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height);

} // namespace kolbrin
