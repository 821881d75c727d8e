#pragma once
// One V4L2 buffer into the platform's frame layout: rows unpadded, RGB rows bottom-up with bytes in
// B, G, R order, YV12 with the V plane before the U plane. A buffer's rows are top-down and
// bytes_per_line apart (a value below a row's own size counts as unpadded rows).

#include "platform/dshow/guids.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::dshow {

struct V4l2Layout {
    GUID subtype;    // MEDIASUBTYPE_YUY2, _YV12, _RGB24 or _RGB32
    uint32_t fourcc; // the device's code, which tells its byte and plane order
    long width;
    long height;
    std::size_t bytes_per_line;
};

// The bytes a buffer must hold for one frame of the layout; 0 for a size that is not positive.
std::size_t v4l2_bytes_needed(const V4l2Layout& layout);

// Converts a buffer holding `used` bytes into frame (resized to the frame's size). False, with frame
// unchanged, when the buffer is shorter than v4l2_bytes_needed or the size is not positive.
bool copy_v4l2_frame(const V4l2Layout& layout, const BYTE* buffer, std::size_t used,
                     std::vector<BYTE>& frame);

} // namespace tvx::dshow
