#pragma once
// Frame formats the built-in codecs take and give: bottom-up BI_RGB frames of 24 or 32 bits per pixel,
// and the camera's own YCbCr layouts, which Motion JPEG also takes.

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

// The YCbCr layouts a camera gives: YUY2 (16 bits a pixel, pairs Y0 U Y1 V) and YV12 (12 bits a pixel:
// the luma plane, then V, then U, each 2 x 2 subsampled); rows run from the top.
constexpr DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD FOURCC_YV12 = MAKEFOURCC('Y', 'V', '1', '2');

// True for a YUY2 or YV12 format of even sides from 2 to max_frame_side whose image size holds a frame.
bool is_ycbcr_frame(const BITMAPINFOHEADER* format);
// A 40-byte YUY2 or YV12 format of that size with its image size filled in.
BITMAPINFOHEADER ycbcr_frame(LONG width, LONG height, DWORD fourcc);

} // namespace tvx::vfw
