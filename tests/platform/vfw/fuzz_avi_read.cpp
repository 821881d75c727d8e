// AVI files are outside bytes: opening one, listing its frames and decoding them must stay inside the
// file and inside every buffer, whatever the bytes claim, and list no more frames than the file holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vfw/avifile.h"
#include "tests/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tvx::test::fuzz_input_file input("fuzz_avi_read");
    const char* path = input.store(data, size);
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path, OF_READ, nullptr) != AVIERR_OK) return 0;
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
