// The clip viewer's frame reader on any file: opening it, its size check and the copy of a frame into
// the caller's bitmap. The bitmap is allocated exactly as large as the reader is told, so a copy past
// it is caught; a frame that does not fit a bitmap one byte smaller is refused, and a refused read
// leaves the bitmap and the last header as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "preview/avi_frame_unpack.h"
#include "tests/fuzz_input_file.h"

namespace {

// Whether frame n was read into the first size bytes of the bitmap; a read that fails must leave the
// bitmap and the header untouched.
bool read_into(AVIFrameUnpackT& reader, int n, std::vector<std::uint8_t>& bitmap, std::size_t size) {
    const BITMAPINFOHEADER before = reader.header;
    std::vector<std::uint8_t> kept(bitmap.begin(), bitmap.begin() + std::ptrdiff_t(size));
    if (reader.read_frame(n, bitmap.data(), size)) return true;
    if (std::memcmp(&before, &reader.header, sizeof before) != 0 ||
        std::memcmp(kept.data(), bitmap.data(), size) != 0)
        std::abort();
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tvx::test::fuzz_input_file input("fuzz_avi_frame_unpack");
    const char* path = input.store(data, size);
    AVIFrameUnpackT reader;
    if (!reader.open(path)) {
        if (reader.frame_count() != 0) std::abort();
        return 0;
    }
    // The bitmap the viewer makes for the clip: 24-bit rows padded to four bytes.
    const std::size_t stride = (std::size_t(reader.info.dwWidth) * 3 + 3) & ~std::size_t(3);
    const std::size_t bytes = stride * reader.info.dwHeight;
    std::vector<std::uint8_t> bitmap(bytes, 0xA5);
    const int count = reader.frame_count();
    for (int n : {0, 1, count - 1, count, -1}) {
        read_into(reader, n, bitmap, bytes);
        if (bytes > 0 && read_into(reader, n, bitmap, bytes - 1)) std::abort();
    }
    return 0;
}
