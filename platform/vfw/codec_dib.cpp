// "DIB ": uncompressed frames, stored exactly as the caller's bitmap holds them.

#include <cstring>

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/frame_codec.h"
#include "platform/win32/dib.h"

namespace tvx::vfw {
namespace {

// Stores BI_RGB frames verbatim; it inherits the base class's lack of state and dialog.
class dib_driver final : public frame_codec {
private:
    bool is_stored_frame(const BITMAPINFOHEADER* format) const override {
        return is_stored_rgb_frame(format);
    }

    bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const override {
        if (!is_rgb_frame(in)) return false;
        // Storing must keep the bit count as well as the size: 24-bit input cannot be stored as
        // 32-bit.
        return out == nullptr ||
               (is_rgb_frame(out) && same_frame_size(in, out) && out->biBitCount == in->biBitCount);
    }

    BITMAPINFOHEADER stored_format(const BITMAPINFOHEADER& in) const override {
        return rgb_frame(in.biWidth, in.biHeight, in.biBitCount);
    }

    std::size_t stored_size(const BITMAPINFOHEADER& in) const override { return win32::dib_image_size(in); }

    LRESULT compress(const ICCOMPRESS& c) override {
        if (!compress_call_valid(c)) return ICERR_BADPARAM;
        // Copies the input's image size, so the output buffer must hold a whole input frame, as
        // stored_size reports.
        DWORD size = win32::dib_image_size(*c.lpbiInput);
        std::memcpy(c.lpOutput, c.lpInput, size);
        c.lpbiOutput->biSizeImage = size;
        // Each frame stands alone, so each is a key frame.
        if (c.lpdwFlags != nullptr) *c.lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }

    LRESULT decompress(const ICDECOMPRESS& d) override {
        if (!decompress_call_valid(d)) return ICERR_BADPARAM;
        const BITMAPINFOHEADER& in = *d.lpbiInput;
        // An image size of 0 is legal for BI_RGB and means a whole frame; a stated one must hold it.
        if (in.biSizeImage != 0 && in.biSizeImage < win32::dib_image_size(in)) return ICERR_BADSIZE;
        auto* from = static_cast<const BYTE*>(d.lpInput);
        auto* to = static_cast<BYTE*>(d.lpOutput);
        // The output's bit count may differ from the input's; convert_rgb converts between 24 and
        // 32 bits.
        WORD to_bits = d.lpbiOutput->biBitCount;
        if (in.biHeight > 0) {
            convert_rgb(from, in.biBitCount, to, to_bits, in.biWidth, in.biHeight);
            return ICERR_OK;
        }
        // Top-down rows: the first stored row is the bottom row of the bottom-up output.
        const LONG rows = -in.biHeight;
        const DWORD from_stride = win32::dib_stride(in.biWidth, in.biBitCount),
                    to_stride = win32::dib_stride(in.biWidth, to_bits);
        // Rows are flipped one at a time: with 3 rows, output row 0 takes stored row 2 and output
        // row 2 takes stored row 0.
        for (LONG y = 0; y < rows; ++y)
            convert_rgb(from + std::size_t(rows - 1 - y) * from_stride, in.biBitCount,
                        to + std::size_t(y) * to_stride, to_bits, in.biWidth, 1);
        return ICERR_OK;
    }
};

} // namespace

codec_class dib_codec_class() {
    codec_class c;
    c.fccHandler = FOURCC_DIB;
    c.flags = 0;
    c.name = u"DIB";
    c.description = u"Full Frames (Uncompressed)";
    // Any mode is accepted, and each open gets a fresh driver.
    c.open = [](UINT) { return std::make_unique<dib_driver>(); };
    return c;
}

} // namespace tvx::vfw
