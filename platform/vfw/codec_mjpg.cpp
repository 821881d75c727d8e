// "MJPG": every frame a baseline JPEG; the quality is the codec's state and its dialog's one setting.
// It takes 24- and 32-bit frames and, as capture codecs do, the camera's YUY2 and YV12 frames, which
// it compresses from their own YCbCr; the stored frames decode to 24 bits either way.

#include <cstring>
#include <optional>

#include "platform/vfw/codec_dialog.h"
#include "platform/vfw/codec_mjpg.h"
#include "platform/vfw/frame_codec.h"
#include "platform/vfw/jpeg_frames.h"
#include "platform/vfw/mjpg_settings.h"
#include "platform/win32/report.h"

namespace tvx::vfw {
namespace {

constexpr const char16_t* mjpg_description = u"Motion JPEG";

// Both cases of the code are accepted; heights must be positive, so top-down stored frames are
// refused.
bool is_mjpg_frame(const BITMAPINFOHEADER* f) {
    if (f == nullptr || f->biSize < sizeof(BITMAPINFOHEADER)) return false;
    bool code = f->biCompression == FOURCC_MJPG || f->biCompression == MAKEFOURCC('m', 'j', 'p', 'g');
    return code && f->biWidth > 0 && f->biWidth <= max_frame_side && f->biHeight > 0 &&
           f->biHeight <= max_frame_side;
}

BITMAPINFOHEADER mjpg_frame(LONG width, LONG height) {
    BITMAPINFOHEADER h = rgb_frame(width, height, 24);
    h.biCompression = FOURCC_MJPG;
    // The size of the 24-bit decoded frame, 640 x 480 giving 921600; compress replaces it with
    // each frame's JPEG length.
    h.biSizeImage = DWORD(width) * DWORD(height) * 3;
    return h;
}

class mjpg_driver final : public frame_codec {
public:
    // Starts at the saved quality; the encoder and decoder are made on first use and then reused.
    mjpg_driver() : quality(mjpg_saved_quality()) {}

private:
    int quality;
    std::optional<jpeg_encoder> encoder;
    std::optional<jpeg_decoder> decoder;
    // Separate flags, so compress and decompress failures are told independently.
    bool compress_failure_told = false, decompress_failure_told = false;

    // A failure is told once, with libjpeg's reason, until a frame codes again: a stream of damaged
    // frames gives one line, not one a frame.
    static void tell(bool& told, bool ok, const char* what, const char* reason) {
        // Success clears the flag, so the next failure after a good frame is told again.
        if (ok) {
            told = false;
            return;
        }
        if (told) return;
        told = true;
        win32::report("mjpg", "%s: %s", what, reason);
    }

    LRESULT get_state(void* buffer, DWORD size) override {
        // A null buffer asks for the state's size; a buffer too small gets 0 and nothing written.
        if (buffer == nullptr) return sizeof(mjpg_state);
        if (size < sizeof(mjpg_state)) return 0;
        mjpg_state s = make_mjpg_state(quality);
        std::memcpy(buffer, &s, sizeof(s));
        return sizeof(s);
    }

    LRESULT set_state(const void* bytes, DWORD size) override {
        // Null state resets to the default quality.
        if (bytes == nullptr) {
            quality = mjpg_default_quality;
            return 0;
        }
        // An invalid state leaves the quality unchanged and returns 0.
        if (!valid_mjpg_state(bytes, size)) return 0;
        mjpg_state s;
        std::memcpy(&s, bytes, sizeof(s));
        quality = int(s.quality);
        return sizeof(s);
    }

    LRESULT configure(HWND owner, bool query) override {
        quality_dialog dialog = current_quality_dialog();
        // With no dialog installed even the query answers unsupported.
        if (!dialog) return ICERR_UNSUPPORTED;
        if (query) return ICERR_OK;
        int chosen = quality;
        // Cancelling, or a confirmed value outside 1..100, keeps the quality; the call succeeds
        // either way.
        if (dialog(owner, mjpg_description, chosen) && chosen >= 1 && chosen <= 100) {
            quality = chosen;
            mjpg_save_quality(chosen);
        }
        return ICERR_OK;
    }

    bool is_stored_frame(const BITMAPINFOHEADER* format) const override { return is_mjpg_frame(format); }

    bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const override {
        if (!is_rgb_frame(in) && !is_ycbcr_frame(in)) return false;
        return out == nullptr || (is_mjpg_frame(out) && same_frame_size(in, out));
    }

    BITMAPINFOHEADER stored_format(const BITMAPINFOHEADER& in) const override {
        return mjpg_frame(in.biWidth, in.biHeight);
    }

    // The JPEG worst-case bound; compress uses the same bound as the output buffer's capacity.
    std::size_t stored_size(const BITMAPINFOHEADER& in) const override {
        return jpeg_max_size(in.biWidth, in.biHeight);
    }

    LRESULT compress(const ICCOMPRESS& c) override {
        const bool ycbcr = is_ycbcr_frame(c.lpbiInput);
        // compress_call_valid requires RGB input, so YCbCr frames skip it and the buffers are
        // checked on the next line instead.
        if (!ycbcr && !compress_call_valid(c)) return ICERR_BADPARAM;
        if (c.lpbiOutput == nullptr || c.lpInput == nullptr || c.lpOutput == nullptr) return ICERR_BADPARAM;
        if (!encoder) encoder.emplace();
        const BITMAPINFOHEADER& in = *c.lpbiInput;
        const auto* frame = static_cast<const BYTE*>(c.lpInput);
        auto* out = static_cast<BYTE*>(c.lpOutput);
        const std::size_t capacity = jpeg_max_size(in.biWidth, in.biHeight);
        std::size_t size =
            ycbcr ? encoder->encode_ycbcr(frame, in, quality, out, capacity)
                  : encoder->encode(frame, in.biWidth, in.biHeight, in.biBitCount, quality, out, capacity);
        // The encoder signals failure with a size of 0.
        tell(compress_failure_told, size != 0, "a frame cannot be compressed", encoder->failure());
        if (size == 0) return ICERR_ERROR;
        c.lpbiOutput->biSizeImage = DWORD(size);
        if (c.lpdwFlags != nullptr) *c.lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }

    LRESULT decompress(const ICDECOMPRESS& d) override {
        if (!decompress_call_valid(d)) return ICERR_BADPARAM;
        if (!decoder) decoder.emplace();
        const BITMAPINFOHEADER& out = *d.lpbiOutput;
        // The compressed length comes from the input header's biSizeImage, so the caller must set
        // it to the sample's length.
        bool ok = decoder->decode(static_cast<const BYTE*>(d.lpInput), d.lpbiInput->biSizeImage,
                                  static_cast<BYTE*>(d.lpOutput), out.biWidth, out.biHeight, out.biBitCount);
        tell(decompress_failure_told, ok, "a frame cannot be decompressed", decoder->failure());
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
