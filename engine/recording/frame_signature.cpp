/*
 * Copies every step-th row of a frame into a scratch buffer and compares it with the sample kept
 * from the previous call, then keeps the new one; the bitmap overload only works out the row
 * layout.
 */
#include "engine/recording/frame_signature.h"

#include <algorithm>
#include <cstring>

namespace tvx::recording {

bool frame_signature::update(TBitmap* bitmap) {
    const int height = bitmap->Height();
    const int row_bytes = bitmap->Width() * (bitmap->PixelFormat() == pf32bit ? 4 : 3);
    if (height < 2) {
        const auto* top = height == 1 ? static_cast<const BYTE*>(bitmap->ScanLine(0)) : nullptr;
        return update(top, height, 0, row_bytes);
    }
    const auto* top = static_cast<const BYTE*>(bitmap->ScanLine(0));
    // The stride is measured from row 0 to row 1, so it may be negative.
    return update(top, height, static_cast<const BYTE*>(bitmap->ScanLine(1)) - top, row_bytes);
}

bool frame_signature::update(const BYTE* top_row, int height, std::ptrdiff_t stride, int row_bytes) {
    // Height 480 gives step 30: rows 0, 30, …, 450, which is 16 rows.
    const int step = std::max(1, height / signature_rows);
    scratch.clear();
    for (int y = 0; y < height; y += step) {
        const BYTE* row = top_row + std::ptrdiff_t(y) * stride;
        scratch.insert(scratch.end(), row, row + row_bytes);
    }
    const bool fresh = scratch.size() != sample.size() ||
                       (!scratch.empty() && std::memcmp(scratch.data(), sample.data(), scratch.size()) != 0);
    // The swap keeps the old buffer's memory for the next call's scratch.
    sample.swap(scratch);
    return fresh;
}

} // namespace tvx::recording
