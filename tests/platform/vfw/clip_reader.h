#pragma once
// Reads clips back through the AVIFile calls: the file, its first video stream and a decompressor to
// the default 24-bit frames, released in the reverse order.

#include <gtest/gtest.h>

#include <string>

#include "platform/vfw/avifile.h"

namespace avi_test {

class clip_reader {
public:
    explicit clip_reader(const std::string& path) {
        AVIFileInit();
        open_result = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
        if (open_result != AVIERR_OK) return;
        stream_result = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
        if (stream_result != AVIERR_OK) return;
        start = AVIStreamStart(stream);
        length = AVIStreamLength(stream);
        frames = AVIStreamGetFrameOpen(stream, nullptr);
    }
    ~clip_reader() {
        if (frames) AVIStreamGetFrameClose(frames);
        if (stream) AVIStreamRelease(stream);
        if (file) AVIFileRelease(file);
        AVIFileExit();
    }
    clip_reader(const clip_reader&) = delete;
    clip_reader& operator=(const clip_reader&) = delete;

    // The packed DIB at a position, or null.
    const BITMAPINFOHEADER* frame(LONG pos) const {
        return frames ? static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, pos)) : nullptr;
    }
    static const BYTE* pixels(const BITMAPINFOHEADER* dib) { return reinterpret_cast<const BYTE*>(dib + 1); }

    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    HRESULT open_result = AVIERR_ERROR, stream_result = AVIERR_ERROR;
    LONG start = -1, length = -1;
};

} // namespace avi_test
