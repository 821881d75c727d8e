#pragma once
// Bottom-up BGR frames to and from baseline JPEG over libjpeg-turbo, each coder reused frame after frame;
// camera frames in YUY2 or YV12 are compressed from their own YCbCr, without a trip through RGB.

#include <cstddef>
#include <memory>

#include "platform/win32/types.h"

namespace tvx::vfw {

// Frames coded with one set of Huffman tables fitted to a frame before they are fitted again, to
// the frame then at hand, so that the tables follow a picture that changes.
constexpr int jpeg_frames_per_fit = 25;

class jpeg_encoder {
public:
    // Huffman tables fitted to the first frame and then every frames_per_fit frames (libjpeg's
    // two passes on those frames), widened so that they code any later frame; 0 keeps libjpeg's
    // standard tables. Every frame carries its tables, a JPEG any decoder reads on its own.
    explicit jpeg_encoder(int frames_per_fit = jpeg_frames_per_fit);
    ~jpeg_encoder();
    jpeg_encoder(const jpeg_encoder&) = delete;
    jpeg_encoder& operator=(const jpeg_encoder&) = delete;

    // Compresses one bottom-up 24- or 32-bit frame at quality 1..100 into out; returns the JPEG's size,
    // 0 when it does not fit into capacity or libjpeg fails.
    std::size_t encode(const BYTE* bits, LONG width, LONG height, WORD bit_count, int quality, BYTE* out,
                       std::size_t capacity);
    // The same for a YUY2 or YV12 frame (is_ycbcr_frame): its luma and 2 x 2 averaged chroma, brought
    // to the full range a JPEG holds, go to the coder as they are, so a decoder's picture matches
    // that of the frame converted to RGB first.
    std::size_t encode_ycbcr(const BYTE* frame, const BITMAPINFOHEADER& format, int quality, BYTE* out,
                             std::size_t capacity);
    // Why the last call failed, in libjpeg's words; empty after a call that succeeded.
    const char* failure() const;

private:
    struct state;
    std::unique_ptr<state> s;
};

class jpeg_decoder {
public:
    jpeg_decoder();
    ~jpeg_decoder();
    jpeg_decoder(const jpeg_decoder&) = delete;
    jpeg_decoder& operator=(const jpeg_decoder&) = delete;

    // Decodes a JPEG of exactly width x height into a bottom-up 24- or 32-bit frame; false, with out
    // untouched, for data that is not such a JPEG. Damaged data within the picture decodes as far as
    // it goes, as libjpeg fills the rest.
    bool decode(const BYTE* data, std::size_t size, BYTE* out, LONG width, LONG height, WORD bit_count);
    // Why the last call failed, in libjpeg's words where libjpeg refused the data; empty after a call
    // that succeeded.
    const char* failure() const;

private:
    struct state;
    std::unique_ptr<state> s;
};

// The largest JPEG the encoder may make of a frame of that size.
std::size_t jpeg_max_size(LONG width, LONG height);
// The most bytes any baseline JPEG of a frame of that size can take, whatever its sampling, tables
// and picture: every coefficient at its longest code, every byte stuffed, and room for its markers.
std::size_t jpeg_worst_size(LONG width, LONG height);

} // namespace tvx::vfw
