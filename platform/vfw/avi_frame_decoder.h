#pragma once
// Frames of one video stream decoded by the compression manager (ICDecompress) into packed DIBs: the
// output BITMAPINFOHEADER followed by the pixels, in one block that the decoder owns. An empty slot
// shows the frame before it. A codec that keeps state between frames (VIDCF_TEMPORAL) is fed from the
// last key frame, or from the frame it decoded last when that lies on the way; any other codec
// decodes each frame alone.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/vfw/avi_input.h"
#include "platform/vfw/icm.h"

namespace tvx::vfw {

class frame_decoder {
public:
    // A decoder for frames stored in format (the stream's strf) into wanted, or into 24-bit bottom-up
    // BI_RGB frames of the stored size when wanted is null. The codec is the one named by the format's
    // compression ("DIB " for BI_RGB), else the stream's handler; null when neither decodes it.
    static std::unique_ptr<frame_decoder> open(const std::vector<BYTE>& format, DWORD handler,
                                               const BITMAPINFOHEADER* wanted);
    ~frame_decoder();
    frame_decoder(const frame_decoder&) = delete;
    frame_decoder& operator=(const frame_decoder&) = delete;

    // The packed DIB of sample index of the stream; null when there is no frame at or before it, its
    // sample cannot be read or the codec fails. Valid until the next call.
    const BYTE* frame(const avi_input& file, const avi_stream& stream, const std::vector<avi_sample>& samples,
                      std::size_t index);
    // The decoded frames' format.
    const BITMAPINFOHEADER& format() const { return output; }
    // From now on the pixels go to bits, one frame of format(), and frame() returns the header alone;
    // null: into the decoder's own block again. A codec that keeps state between frames decodes into
    // its own block all the same, and each frame is copied out.
    void set_target(BYTE* bits) { target = bits; }

private:
    frame_decoder(HIC hic, std::vector<BYTE> input, const BITMAPINFOHEADER& output);
    bool decode(const avi_input& file, const avi_stream& stream, const avi_sample& sample, bool key,
                BYTE* pixels);

    HIC hic;
    bool temporal = false;
    std::vector<BYTE> input; // the stored format; its biSizeImage is set to each sample's size
    BITMAPINFOHEADER output;
    std::unique_ptr<BYTE[]> packed; // output, then its pixels
    std::vector<BYTE> sample_buffer;
    std::ptrdiff_t decoded = -1; // the sample packed holds, -1 for none
    BYTE* target = nullptr;
};

} // namespace tvx::vfw
