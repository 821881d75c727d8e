#pragma once
// Clips recorded by the program's own AVI writer, for the preview's tests: frame k of a clip carries
// the coding of its position (tests/platform/vfw/test_frames.h), so a frame read back names itself.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/recording/aviwriter.h"
#include "platform/vcl/graphics.h"
#include "tests/platform/vfw/test_frames.h"

namespace preview_test {

constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD DIB = MAKEFOURCC('D', 'I', 'B', ' ');

// A bitmap showing the coding of stream position pos.
inline std::unique_ptr<TBitmap> coded_bitmap(int width, int height, TPixelFormat format, int pos) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(width, height);
    auto bits = avi_test::coded_frame(width, height, format == pf32bit ? 32 : 24, pos);
    std::memcpy(b->ScanLine(height - 1), bits.data(), bits.size()); // the bottom row starts the memory
    return b;
}

// Records a clip at 25 frames a second with frames at the given positions (ascending) and empty
// slots between them, as the recorder does.
inline void record_clip(const std::string& path, DWORD codec, int width, int height, TPixelFormat format,
                        const std::vector<int>& positions) {
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_NE(w, nullptr);
    AVICOMPRESSOPTIONS options{};
    options.fccType = ICTYPE_VIDEO;
    options.fccHandler = codec;
    auto first = coded_bitmap(width, height, format, 0);
    ASSERT_EQ(aviwriter_t::set_compression(w, first->Handle(), &options), 0);
    int next = 0;
    for (int pos : positions) {
        if (pos > next) {
            ASSERT_EQ(aviwriter_t::skip_frames(w, DWORD(pos - next)), 0);
        }
        auto frame = coded_bitmap(width, height, format, pos);
        ASSERT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
        next = pos + 1;
    }
    ASSERT_EQ(aviwriter_t::close(w), 0);
}

// Positions 0 .. count - 1.
inline std::vector<int> every_position(int count) {
    std::vector<int> p;
    for (int i = 0; i < count; ++i)
        p.push_back(i);
    return p;
}

} // namespace preview_test
