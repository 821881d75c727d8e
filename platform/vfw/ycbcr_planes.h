#pragma once
// Camera frames in the two YCbCr layouts capture cards give (YUY2 and YV12, studio range, top row
// first) turned into the full-range 4:2:0 planes that a baseline JPEG stores, a band of rows at a time.

#include <cstddef>
#include <vector>

#include "platform/win32/types.h"

namespace tvx::vfw {

class ycbcr_planes {
public:
    // Rows of luma in one band: what the JPEG coder takes per call with 2 x 2 subsampled chroma.
    static constexpr int band_rows = 16;

    // Sets the frame's layout (FOURCC_YUY2 or FOURCC_YV12) and size; the planes' rows are padded to
    // whole 8 x 8 blocks, the padding repeating the last column.
    void reset(DWORD fourcc, LONG width, LONG height);
    // Converts the band of luma rows [first, first + band_rows) of the frame; rows past the bottom
    // repeat the last one.
    void convert_band(const BYTE* frame, int first);

    BYTE* luma_row(int i) { return y.data() + std::size_t(i) * y_stride; }
    BYTE* cb_row(int i) { return cb.data() + std::size_t(i) * c_stride; }
    BYTE* cr_row(int i) { return cr.data() + std::size_t(i) * c_stride; }

private:
    DWORD layout = 0;
    LONG w = 0, h = 0;
    std::size_t y_stride = 0, c_stride = 0;
    std::vector<BYTE> y, cb, cr; // one band each
};

} // namespace tvx::vfw
