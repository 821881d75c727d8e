#pragma once
// Writes test clips through the AVIFile calls: one file, its stream and its compressor stream at
// 25 frames a second, released in the writer's order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/vfw/icm.h"

namespace avi_test {

// One file, its stream and its compressor stream, released in the writer's order.
class clip_writer {
public:
    clip_writer(const std::string& path, DWORD handler, const BITMAPINFOHEADER& input) : format(input) {
        AVIFileInit();
        open_result = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
        if (open_result != AVIERR_OK) return;
        AVISTREAMINFOA info{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 40;
        info.dwRate = 1000;
        info.rcFrame = {0, 0, input.biWidth, input.biHeight};
        EXPECT_EQ(AVIFileCreateStreamA(file, &video, &info), AVIERR_OK);
        AVICOMPRESSOPTIONS options{};
        options.fccType = ICTYPE_VIDEO;
        options.fccHandler = handler;
        make_result = AVIMakeCompressedStream(&compressed, video, &options, nullptr);
        if (make_result == AVIERR_OK)
            format_result = AVIStreamSetFormat(compressed, 0, &format, sizeof(format));
    }
    ~clip_writer() { release(); }

    HRESULT write(LONG pos, std::vector<BYTE>& bits) {
        return AVIStreamWrite(compressed, pos, 1, bits.data(), LONG(bits.size()), AVIIF_KEYFRAME, nullptr,
                              nullptr);
    }
    void release() {
        if (compressed) AVIStreamRelease(compressed);
        if (video) AVIStreamRelease(video);
        if (file) {
            AVIFileRelease(file);
            AVIFileExit();
        }
        compressed = video = nullptr;
        file = nullptr;
    }

    BITMAPINFOHEADER format;
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, compressed = nullptr;
    HRESULT open_result = AVIERR_ERROR, make_result = AVIERR_ERROR, format_result = AVIERR_ERROR;
};

} // namespace avi_test
