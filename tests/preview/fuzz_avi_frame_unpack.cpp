// The clip viewer's frame reader on any file: opening it, its size check and the copy of a frame into
// the caller's bitmap. The bitmap is allocated exactly as large as the reader is told, so a copy past
// it is caught; a frame that does not fit a bitmap one byte smaller is refused, and a refused read
// leaves the bitmap and the last header as they were.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preview/avi_frame_unpack.h"

namespace {

const std::string& input_path() {
    static const std::string path = [] {
        std::string pattern = "/tmp/fuzz_avi_frame_unpack-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0) std::abort();
        close(fd);
        return pattern;
    }();
    return path;
}

void store(const std::uint8_t* data, std::size_t size) {
    int fd = open(input_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    close(fd);
}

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
    store(data, size);
    AVIFrameUnpackT reader;
    if (!reader.open(input_path().c_str())) {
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
