// "DIB ": uncompressed frames, stored exactly as the caller's bitmap holds them.

#include <cstring>

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/frame_codec.h"

namespace tvx::vfw {
namespace {

class dib_driver final : public frame_codec {
private:
    bool is_stored_frame(const BITMAPINFOHEADER* format) const override { return is_rgb_frame(format); }

    bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const override {
        if (!is_rgb_frame(in)) return false;
        return out == nullptr ||
               (is_rgb_frame(out) && same_frame_size(in, out) && out->biBitCount == in->biBitCount);
    }

    BITMAPINFOHEADER stored_format(const BITMAPINFOHEADER& in) const override {
        return rgb_frame(in.biWidth, in.biHeight, in.biBitCount);
    }

    std::size_t stored_size(const BITMAPINFOHEADER& in) const override { return dib_image_size(in); }

    LRESULT compress(const ICCOMPRESS& c) override {
        if (!compress_call_valid(c)) return ICERR_BADPARAM;
        DWORD size = dib_image_size(*c.lpbiInput);
        std::memcpy(c.lpOutput, c.lpInput, size);
        c.lpbiOutput->biSizeImage = size;
        if (c.lpdwFlags != nullptr) *c.lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }

    LRESULT decompress(const ICDECOMPRESS& d) override {
        if (!decompress_call_valid(d)) return ICERR_BADPARAM;
        convert_rgb(static_cast<const BYTE*>(d.lpInput), d.lpbiInput->biBitCount,
                    static_cast<BYTE*>(d.lpOutput), d.lpbiOutput->biBitCount, d.lpbiInput->biWidth,
                    d.lpbiInput->biHeight);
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
    c.open = [](UINT) { return std::make_unique<dib_driver>(); };
    return c;
}

} // namespace tvx::vfw
