#include "engine/recording/frame_signature.h"

#include <algorithm>
#include <cstring>

namespace tvx::recording {

bool frame_signature::update(TBitmap* bitmap) {
    const int height = bitmap->Height();
    const int row_bytes = bitmap->Width() * (bitmap->PixelFormat() == pf32bit ? 4 : 3);
    const int step = std::max(1, height / signature_rows);
    scratch.clear();
    for (int y = 0; y < height; y += step) {
        const auto* row = static_cast<const BYTE*>(bitmap->ScanLine(y));
        scratch.insert(scratch.end(), row, row + row_bytes);
    }
    const bool fresh = scratch.size() != sample.size() ||
                       (!scratch.empty() && std::memcmp(scratch.data(), sample.data(), scratch.size()) != 0);
    sample.swap(scratch);
    return fresh;
}

} // namespace tvx::recording
