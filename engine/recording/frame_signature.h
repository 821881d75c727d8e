#pragma once
// Tells a camera frame the recorder has not seen yet from a repeat of the last one it grabbed. The
// capture library hands out the newest frame it holds, whether or not it was handed out before; a
// sample of the frame's rows is enough to tell, since a live picture changes in every row (sensor
// noise, if nothing else) while a repeat is the same bytes.

#include "platform/vcl/graphics.h"

#include <cstddef>
#include <vector>

namespace tvx::recording {

// Rows of a frame compared, spread evenly over its height.
inline constexpr int signature_rows = 16;

class frame_signature {
public:
    // Takes the sample of a frame just grabbed into the bitmap. True when it differs from the
    // previous one, and for the first frame or one of another size.
    bool update(TBitmap* bitmap);
    // The same for a frame held as rows of row_bytes, `stride` bytes apart from the top row down.
    bool update(const BYTE* top_row, int height, std::ptrdiff_t stride, int row_bytes);
    // Forgets the previous frame: the next one counts as new.
    void clear() { sample.clear(); }

private:
    std::vector<BYTE> sample;
    std::vector<BYTE> scratch;
};

} // namespace tvx::recording
