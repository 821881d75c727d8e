// File playback on any file: the source opens it or refuses it, and the frames it would play are
// read and decoded as it reads them. Every frame listed lies inside the file, no more are listed
// than the file has room for, none is read that is larger than its format can need, and every
// decoded frame is a whole 24-bit frame of the stream's size. The fuzz run's time limit bounds each
// input's time; no allocation may pass 256 MiB (the largest frame is 48 MiB, a fuzz input far less).

#include "platform/dshow/file_source.h"
#include "platform/vfw/avi_frame_decoder.h"
#include "platform/vfw/avi_input.h"
#include "platform/vfw/avifile.h"
#include "platform/win32/dib.h"
#include "tests/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Read by libFuzzer after this returns; a limit given on the command line comes later and wins.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char limit[] = "-malloc_limit_mb=256";
    args.insert(args.begin() + 1, limit);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tvx::test::fuzz_input_file input("fuzz_file_source");
    const std::string path = input.store(data, size);

    IBaseFilter* source = nullptr;
    const HRESULT made = tvx::dshow::create_file_source(std::u16string(path.begin(), path.end()), &source);
    check(SUCCEEDED(made) == (source != nullptr));
    if (source) source->Release();

    // What the source does with the file: its first video stream, the default 24-bit decoder.
    HRESULT error = 0;
    auto file = tvx::vfw::avi_input::open(path, error);
    if (!file) {
        check(FAILED(made));
        return 0;
    }
    const tvx::vfw::avi_stream* video = nullptr;
    for (const tvx::vfw::avi_stream& s : file->streams())
        if (!video && s.header.fccType == streamtypeVIDEO) video = &s;
    if (!video) return 0;
    const std::vector<tvx::vfw::avi_sample> samples = file->samples(*video);
    check(samples.size() <= size / 8);
    for (const tvx::vfw::avi_sample& s : samples)
        check(s.chunk <= size && std::uint64_t(s.size) + 8 <= size - s.chunk);
    auto decoder = tvx::vfw::frame_decoder::open(video->format, video->header.fccHandler, nullptr);
    check(SUCCEEDED(made) == (decoder != nullptr));
    if (!decoder) return 0;
    const BITMAPINFOHEADER& format = decoder->format();
    const std::size_t n = samples.size();
    // The first frames, the last one and one past the end: a stream may be long.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(2), n - 1, n}) {
        const BYTE* dib = decoder->frame(*file, *video, samples, i);
        if (!dib) continue;
        check(i < n);
        BITMAPINFOHEADER got;
        std::memcpy(&got, dib, sizeof got);
        check(got.biWidth == format.biWidth && got.biHeight == format.biHeight && got.biBitCount == 24 &&
              got.biSizeImage == tvx::win32::dib_image_size(got));
    }
    return 0;
}
