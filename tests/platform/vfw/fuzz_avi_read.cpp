// AVI files are outside bytes: opening one, listing its frames and decoding them must stay inside the
// file and inside every buffer, whatever the bytes claim, and list no more frames than the file holds.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vfw/avifile.h"

namespace {

// The reader takes a path: every input goes through one file of this process.
const std::string& input_path() {
    static const std::string path = [] {
        std::string pattern = "/tmp/fuzz_avi_read-XXXXXX";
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    store(data, size);
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, input_path().c_str(), OF_READ, nullptr) != AVIERR_OK) return 0;
    AVIFILEINFOA info;
    AVIFileInfoA(file, &info, sizeof(info));
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        LONG start = AVIStreamStart(stream), length = AVIStreamLength(stream);
        // Every sample takes at least a chunk header in the file: a longer list repeats an index.
        if (std::size_t(length) > size / 8) std::abort();
        if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
            // The first frames, the last one and one past the end; the stream may be long.
            for (LONG i = 0; i < length && i < 4; ++i)
                AVIStreamGetFrame(frames, start + i);
            AVIStreamGetFrame(frames, start + length - 1);
            AVIStreamGetFrame(frames, start + length);
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return 0;
}
