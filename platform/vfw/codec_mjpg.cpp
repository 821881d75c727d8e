// "MJPG": every frame a baseline JPEG; the quality is the codec's state and its dialog's one setting.

#include <cctype>
#include <cstring>
#include <optional>

#include "platform/vfw/builtin_codecs.h"
#include "platform/vfw/codec_dialog.h"
#include "platform/vfw/frame_format.h"
#include "platform/vfw/jpeg_frames.h"
#include "platform/vfw/mjpg_settings.h"

namespace tvx::vfw {
namespace {

constexpr const char16_t* mjpg_description = u"Motion JPEG";

auto header(DWORD_PTR p) {
    return reinterpret_cast<BITMAPINFOHEADER*>(p);
}

bool is_mjpg_frame(const BITMAPINFOHEADER* f) {
    if (f == nullptr || f->biSize < sizeof(BITMAPINFOHEADER)) return false;
    bool code = f->biCompression == FOURCC_MJPG || f->biCompression == MAKEFOURCC('m', 'j', 'p', 'g');
    return code && f->biWidth > 0 && f->biWidth <= max_frame_side && f->biHeight > 0 &&
           f->biHeight <= max_frame_side;
}

BITMAPINFOHEADER mjpg_frame(LONG width, LONG height) {
    BITMAPINFOHEADER h = rgb_frame(width, height, 24);
    h.biCompression = FOURCC_MJPG;
    h.biSizeImage = DWORD(width) * DWORD(height) * 3;
    return h;
}

bool same_size(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b) {
    return a->biWidth == b->biWidth && a->biHeight == b->biHeight;
}

class mjpg_driver final : public codec_driver {
public:
    mjpg_driver() : quality(mjpg_saved_quality()) {}

    LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) override {
        auto* in = header(first);
        auto* out = header(second);
        switch (msg) {
        case ICM_GETSTATE:
            return get_state(reinterpret_cast<void*>(first), DWORD(second));
        case ICM_SETSTATE:
            return set_state(reinterpret_cast<const void*>(first), DWORD(second));
        case ICM_CONFIGURE:
            return configure(reinterpret_cast<HWND>(first), second == ICMF_CONFIGURE_QUERY);
        case ICM_COMPRESS_QUERY:
        case ICM_COMPRESS_BEGIN:
            return compress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_COMPRESS_GET_FORMAT:
            if (!is_rgb_frame(in)) return ICERR_BADFORMAT;
            if (out == nullptr) return sizeof(BITMAPINFOHEADER);
            *out = mjpg_frame(in->biWidth, in->biHeight);
            return ICERR_OK;
        case ICM_COMPRESS_GET_SIZE:
            return is_rgb_frame(in) ? LRESULT(jpeg_max_size(in->biWidth, in->biHeight)) : 0;
        case ICM_COMPRESS_END:
        case ICM_DECOMPRESS_END:
            return ICERR_OK;
        case ICM_COMPRESS:
            return compress(*reinterpret_cast<ICCOMPRESS*>(first));
        case ICM_DECOMPRESS_QUERY:
        case ICM_DECOMPRESS_BEGIN:
            return decompress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_DECOMPRESS_GET_FORMAT:
            if (!is_mjpg_frame(in)) return ICERR_BADFORMAT;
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
    int quality;
    std::optional<jpeg_encoder> encoder;
    std::optional<jpeg_decoder> decoder;

    LRESULT get_state(void* buffer, DWORD size) const {
        if (buffer == nullptr) return sizeof(mjpg_state);
        if (size < sizeof(mjpg_state)) return 0;
        mjpg_state s = make_mjpg_state(quality);
        std::memcpy(buffer, &s, sizeof(s));
        return sizeof(s);
    }

    LRESULT set_state(const void* bytes, DWORD size) {
        if (bytes == nullptr) {
            quality = mjpg_default_quality;
            return 0;
        }
        if (!valid_mjpg_state(bytes, size)) return 0;
        mjpg_state s;
        std::memcpy(&s, bytes, sizeof(s));
        quality = int(s.quality);
        return sizeof(s);
    }

    LRESULT configure(HWND owner, bool query) {
        quality_dialog dialog = current_quality_dialog();
        if (!dialog) return ICERR_UNSUPPORTED;
        if (query) return ICERR_OK;
        int chosen = quality;
        if (dialog(owner, mjpg_description, chosen) && chosen >= 1 && chosen <= 100) {
            quality = chosen;
            mjpg_save_quality(chosen);
        }
        return ICERR_OK;
    }

    static bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!is_rgb_frame(in)) return false;
        return out == nullptr || (is_mjpg_frame(out) && same_size(in, out));
    }

    static bool decompress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!is_mjpg_frame(in)) return false;
        return out == nullptr || (is_rgb_frame(out) && same_size(in, out));
    }

    LRESULT compress(const ICCOMPRESS& c) {
        if (!is_rgb_frame(c.lpbiInput) || c.lpbiOutput == nullptr || c.lpInput == nullptr ||
            c.lpOutput == nullptr)
            return ICERR_BADPARAM;
        if (!encoder) encoder.emplace();
        const BITMAPINFOHEADER& in = *c.lpbiInput;
        std::size_t size =
            encoder->encode(static_cast<const BYTE*>(c.lpInput), in.biWidth, in.biHeight, in.biBitCount,
                            quality, static_cast<BYTE*>(c.lpOutput), jpeg_max_size(in.biWidth, in.biHeight));
        if (size == 0) return ICERR_ERROR;
        c.lpbiOutput->biSizeImage = DWORD(size);
        if (c.lpdwFlags != nullptr) *c.lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }

    LRESULT decompress(const ICDECOMPRESS& d) {
        if (!decompress_query(d.lpbiInput, d.lpbiOutput) || d.lpbiOutput == nullptr || d.lpInput == nullptr ||
            d.lpOutput == nullptr)
            return ICERR_BADPARAM;
        if (!decoder) decoder.emplace();
        const BITMAPINFOHEADER& out = *d.lpbiOutput;
        bool ok = decoder->decode(static_cast<const BYTE*>(d.lpInput), d.lpbiInput->biSizeImage,
                                  static_cast<BYTE*>(d.lpOutput), out.biWidth, out.biHeight, out.biBitCount);
        return ok ? ICERR_OK : ICERR_ERROR;
    }
};

} // namespace

codec_class mjpg_codec_class() {
    codec_class c;
    c.fccHandler = FOURCC_MJPG;
    c.flags = 0;
    c.name = u"MJPEG";
    c.description = mjpg_description;
    c.open = [](UINT) { return std::make_unique<mjpg_driver>(); };
    return c;
}

} // namespace tvx::vfw
