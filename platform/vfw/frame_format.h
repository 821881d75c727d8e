#pragma once
// Frame formats the built-in codecs take and give: bottom-up BI_RGB frames of 24 or 32 bits per pixel.

#include "platform/vfw/codec_driver.h"

namespace tvx::vfw {

// The largest side the built-in codecs accept (the JPEG limit).
constexpr LONG max_frame_side = 65500;

// True for a bottom-up BI_RGB format of 24 or 32 bits with sides from 1 to max_frame_side.
bool is_rgb_frame(const BITMAPINFOHEADER* format);
// The same, top-down frames (a negative height) included: as other writers store frames.
bool is_stored_rgb_frame(const BITMAPINFOHEADER* format);
// Whether two formats have the same width and height, whichever way up their rows run.
bool same_frame_size(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b);
// A 40-byte BI_RGB format of that size and depth with its image size filled in.
BITMAPINFOHEADER rgb_frame(LONG width, LONG height, WORD bit_count);
// Copies a bottom-up frame between 24- and 32-bit layouts of the same size (the fourth byte becomes 0).
void convert_rgb(const BYTE* from, WORD from_bits, BYTE* to, WORD to_bits, LONG width, LONG height);

} // namespace tvx::vfw
