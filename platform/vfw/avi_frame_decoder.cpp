/*
 * Opens a Video Compression Manager decompressor for one stream's stored format and turns its
 * samples into packed DIBs: the output header followed by the pixels, in one block the decoder
 * owns. open builds the output header and tries the codec named by the format's compression, then
 * the stream's handler. The constructor records whether the codec is temporal. frame picks the
 * last non-empty sample at or before the index. It then decodes that sample straight into the
 * caller's target (non-temporal codecs only), reuses what the block already holds, or replays
 * samples from a key frame or from the last decoded one.
 */
#include "platform/vfw/avi_frame_decoder.h"

#include <cstring>

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/frame_format.h"

namespace tvx::vfw {
namespace {

BITMAPINFOHEADER* header_of(std::vector<BYTE>& format) {
    return reinterpret_cast<BITMAPINFOHEADER*>(format.data());
}

// An instance of the codec that decodes in into out, or null.
HIC open_codec(DWORD code, BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
    HIC hic = ICOpen(ICTYPE_VIDEO, code, ICMODE_DECOMPRESS);
    if (hic == nullptr) return nullptr;
    // The codec must accept the format pair before decompression begins; on either failure the
    // instance is closed so no handle is left open.
    if (ICSendMessage(hic, ICM_DECOMPRESS_QUERY, DWORD_PTR(in), DWORD_PTR(out)) == ICERR_OK &&
        ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, DWORD_PTR(in), DWORD_PTR(out)) == ICERR_OK)
        return hic;
    ICClose(hic);
    return nullptr;
}

} // namespace

std::unique_ptr<frame_decoder> frame_decoder::open(const std::vector<BYTE>& format, DWORD handler,
                                                   const BITMAPINFOHEADER* wanted) {
    if (format.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
    std::vector<BYTE> input = format;
    BITMAPINFOHEADER* in = header_of(input);
    // A negative biHeight marks top-down frames; the output always uses the positive height, so
    // -480 gives a 480-row bottom-up frame.
    LONG height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
    BITMAPINFOHEADER out = rgb_frame(in->biWidth, height, 24);
    if (wanted != nullptr) {
        // Only the bit count of wanted is taken; it must otherwise match BI_RGB at the stored
        // width and positive height.
        if (wanted->biCompression != BI_RGB || wanted->biWidth != in->biWidth || wanted->biHeight != height)
            return nullptr;
        out = rgb_frame(in->biWidth, height, wanted->biBitCount);
    }
    DWORD code = in->biCompression == BI_RGB ? FOURCC_DIB : in->biCompression;
    HIC hic = open_codec(code, in, &out);
    // The handler is tried only when it differs from the code already refused.
    if (hic == nullptr && handler != 0 && handler != code) hic = open_codec(handler, in, &out);
    if (hic == nullptr) return nullptr;
    return std::unique_ptr<frame_decoder>(new frame_decoder(hic, std::move(input), out));
}

frame_decoder::frame_decoder(HIC hic, std::vector<BYTE> stored, const BITMAPINFOHEADER& out)
    : hic(hic), input(std::move(stored)), output(out) {
    ICINFO info{};
    ICGetInfo(hic, &info, sizeof(info));
    temporal = (info.dwFlags & VIDCF_TEMPORAL) != 0;
    // Left uninitialised: nothing is handed out before a codec has filled it.
    packed.reset(new BYTE[sizeof(BITMAPINFOHEADER) + output.biSizeImage]);
    std::memcpy(packed.get(), &output, sizeof(output));
}

frame_decoder::~frame_decoder() {
    try {
        ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0);
    } catch (...) {
        // a codec that faults while ending still gets closed
    }
    ICClose(hic);
}

bool frame_decoder::decode(const avi_input& file, const avi_stream& stream, const avi_sample& sample,
                           bool key, BYTE* pixels) {
    const BYTE* data = file.read_sample(stream, sample, sample_buffer);
    if (data == nullptr) return false;
    // The codec reads each compressed frame's length from the input header's biSizeImage.
    header_of(input)->biSizeImage = sample.size;
    BITMAPINFOHEADER out = output;
    try {
        DWORD result = ICDecompress(hic, key ? 0 : ICDECOMPRESS_NOTKEYFRAME, header_of(input),
                                    const_cast<BYTE*>(data), &out, pixels);
        // The cast through LONG sign-extends so negative ICERR codes are not taken for success.
        return LRESULT(LONG(result)) == ICERR_OK;
    } catch (...) {
        return false;
    }
}

const BYTE* frame_decoder::frame(const avi_input& file, const avi_stream& stream,
                                 const std::vector<avi_sample>& samples, std::size_t index) {
    if (index >= samples.size()) return nullptr;
    std::ptrdiff_t wanted = std::ptrdiff_t(index);
    // Empty slots repeat the frame before them: for sizes {5, 0, 0} and index 2, wanted becomes 0.
    while (wanted >= 0 && samples[std::size_t(wanted)].size == 0)
        --wanted;
    if (wanted < 0) return nullptr;
    BYTE* own = packed.get() + sizeof(BITMAPINFOHEADER);
    if (target != nullptr && !temporal) {
        // Straight into the caller's frame: the codec writes its pixels only once it has taken the
        // frame, so a frame that fails leaves the caller's as it was.
        const avi_sample& s = samples[std::size_t(wanted)];
        if (!decode(file, stream, s, true, target)) return nullptr;
        return packed.get();
    }
    if (wanted == decoded) {
        if (target != nullptr) std::memcpy(target, own, output.biSizeImage);
        return packed.get();
    }

    std::ptrdiff_t from = wanted;
    if (temporal) {
        // Steps back to the nearest non-empty key sample, or to sample 0 when none is found.
        while (from > 0 && !(samples[std::size_t(from)].key && samples[std::size_t(from)].size != 0))
            --from;
        // A frame decoded on the way saves replay: with a key at 10, decoded 14 and wanted 17,
        // decoding resumes at 15.
        if (decoded >= from && decoded < wanted) from = decoded + 1;
    }
    // Cleared first so that a failure partway leaves packed marked as holding no sample.
    decoded = -1;
    for (std::ptrdiff_t i = from; i <= wanted; ++i) {
        const avi_sample& s = samples[std::size_t(i)];
        if (s.size == 0) continue;
        // Non-temporal codecs are told every frame is a key frame.
        if (!decode(file, stream, s, !temporal || s.key, own)) return nullptr;
    }
    decoded = wanted;
    if (target != nullptr) std::memcpy(target, own, output.biSizeImage);
    return packed.get();
}

} // namespace tvx::vfw
