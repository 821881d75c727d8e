/*
 * Routes each ICM_* message to the virtual operation that answers it, reading the two arguments as
 * headers, state buffers, a window or a call record as the message needs. A begin message runs the
 * same check as its query, so it succeeds exactly when the query would; the end messages do
 * nothing. Unknown messages get ICERR_UNSUPPORTED.
 */
#include "platform/vfw/frame_codec.h"

namespace tvx::vfw {

LRESULT frame_codec::message(UINT msg, DWORD_PTR first, DWORD_PTR second) {
    auto* in = reinterpret_cast<BITMAPINFOHEADER*>(first);
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(second);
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
        if (!compress_query(in, nullptr)) return ICERR_BADFORMAT;
        // A null output header asks for the size of the format, and the format is written on a
        // second call.
        if (out == nullptr) return sizeof(BITMAPINFOHEADER);
        *out = stored_format(*in);
        return ICERR_OK;
    case ICM_COMPRESS_GET_SIZE:
        // 0 here means the input is refused, not an error code.
        return compress_query(in, nullptr) ? LRESULT(stored_size(*in)) : 0;
    case ICM_COMPRESS_END:
    case ICM_DECOMPRESS_END:
        return ICERR_OK;
    case ICM_COMPRESS:
        return compress(*reinterpret_cast<ICCOMPRESS*>(first));
    case ICM_DECOMPRESS_QUERY:
    case ICM_DECOMPRESS_BEGIN:
        return decompress_query(in, out) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_DECOMPRESS_GET_FORMAT:
        if (!is_stored_frame(in)) return ICERR_BADFORMAT;
        if (out == nullptr) return sizeof(BITMAPINFOHEADER);
        *out = rgb_frame(in->biWidth, in->biHeight < 0 ? -in->biHeight : in->biHeight, 24);
        return ICERR_OK;
    case ICM_DECOMPRESS:
        return decompress(*reinterpret_cast<ICDECOMPRESS*>(first));
    default:
        return ICERR_UNSUPPORTED;
    }
}

LRESULT frame_codec::get_state(void*, DWORD) {
    return 0;
}

LRESULT frame_codec::set_state(const void*, DWORD) {
    return 0;
}

LRESULT frame_codec::configure(HWND, bool) {
    return ICERR_UNSUPPORTED;
}

bool frame_codec::decompress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const {
    if (!is_stored_frame(in)) return false;
    return out == nullptr || (is_rgb_frame(out) && same_frame_size(in, out));
}

bool frame_codec::compress_call_valid(const ICCOMPRESS& c) {
    // Only RGB input passes; a codec taking other inputs checks those calls itself.
    return is_rgb_frame(c.lpbiInput) && c.lpbiOutput != nullptr && c.lpInput != nullptr &&
           c.lpOutput != nullptr;
}

bool frame_codec::decompress_call_valid(const ICDECOMPRESS& d) const {
    // decompress_query accepts a null output as a question about the input alone, so the explicit
    // null check on lpbiOutput is what rejects it here.
    return decompress_query(d.lpbiInput, d.lpbiOutput) && d.lpbiOutput != nullptr && d.lpInput != nullptr &&
           d.lpOutput != nullptr;
}

} // namespace tvx::vfw
