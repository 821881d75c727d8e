// "DIB ": uncompressed frames, stored exactly as the caller's bitmap holds them.

#include <cstring>

#include "platform/vfw/builtin_codecs.h"
#include "platform/vfw/frame_format.h"

namespace tvx::vfw {
namespace {

auto header(DWORD_PTR p) {
    return reinterpret_cast<BITMAPINFOHEADER*>(p);
}

bool same_size(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b) {
    return a->biWidth == b->biWidth && a->biHeight == b->biHeight;
}

class dib_driver final : public codec_driver {
public:
    LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) override {
        auto* in = header(first);
        auto* out = header(second);
        switch (msg) {
        case ICM_GETSTATE:
        case ICM_SETSTATE:
            return 0;
        case ICM_COMPRESS_QUERY:
            return compress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_COMPRESS_GET_FORMAT:
            if (!is_rgb_frame(in)) return ICERR_BADFORMAT;
            if (out == nullptr) return sizeof(BITMAPINFOHEADER);
            *out = rgb_frame(in->biWidth, in->biHeight, in->biBitCount);
            return ICERR_OK;
        case ICM_COMPRESS_GET_SIZE:
            return is_rgb_frame(in) ? LRESULT(dib_image_size(*in)) : 0;
        case ICM_COMPRESS_BEGIN:
            return compress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_COMPRESS_END:
        case ICM_DECOMPRESS_END:
            return ICERR_OK;
        case ICM_COMPRESS:
            return compress(*reinterpret_cast<ICCOMPRESS*>(first));
        case ICM_DECOMPRESS_QUERY:
        case ICM_DECOMPRESS_BEGIN:
            return decompress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_DECOMPRESS_GET_FORMAT:
            if (!is_rgb_frame(in)) return ICERR_BADFORMAT;
            if (out == nullptr) return sizeof(BITMAPINFOHEADER);
            *out = rgb_frame(in->biWidth, in->biHeight, 24);
            return ICERR_OK;
        case ICM_DECOMPRESS:
            return decompress(*reinterpret_cast<ICDECOMPRESS*>(first));
        default:
            return ICERR_UNSUPPORTED;
        }
    }

private:
    static bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!is_rgb_frame(in)) return false;
        return out == nullptr ||
               (is_rgb_frame(out) && same_size(in, out) && out->biBitCount == in->biBitCount);
    }

    static bool decompress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!is_rgb_frame(in)) return false;
        return out == nullptr || (is_rgb_frame(out) && same_size(in, out));
    }

    static LRESULT compress(const ICCOMPRESS& c) {
        if (!compress_query(c.lpbiInput, nullptr) || c.lpbiOutput == nullptr || c.lpInput == nullptr ||
            c.lpOutput == nullptr)
            return ICERR_BADPARAM;
        DWORD size = dib_image_size(*c.lpbiInput);
        std::memcpy(c.lpOutput, c.lpInput, size);
        c.lpbiOutput->biSizeImage = size;
        if (c.lpdwFlags != nullptr) *c.lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }

    static LRESULT decompress(const ICDECOMPRESS& d) {
        if (!decompress_query(d.lpbiInput, d.lpbiOutput) || d.lpbiOutput == nullptr || d.lpInput == nullptr ||
            d.lpOutput == nullptr)
            return ICERR_BADPARAM;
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
