#pragma once
// A built-in codec between BI_RGB frames and the format it stores: the ICM_* messages routed to the
// operations each codec defines. The decompressed format it proposes is 24-bit BI_RGB of the stored size.

#include <cstddef>

#include "platform/vfw/frame_format.h"

namespace tvx::vfw {

class frame_codec : public codec_driver {
public:
    LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) final;

protected:
    // Whether a format is one this codec stores (the input of decompression).
    virtual bool is_stored_frame(const BITMAPINFOHEADER* format) const = 0;
    // Whether the codec stores the input in as out; out null asks about the input alone.
    virtual bool compress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const = 0;
    // The stored format for an input it takes, and the largest stored frame it can give.
    virtual BITMAPINFOHEADER stored_format(const BITMAPINFOHEADER& in) const = 0;
    virtual std::size_t stored_size(const BITMAPINFOHEADER& in) const = 0;
    virtual LRESULT compress(const ICCOMPRESS& c) = 0;
    virtual LRESULT decompress(const ICDECOMPRESS& d) = 0;
    // The codec's state and dialog; a codec without them keeps no state and has no dialog.
    virtual LRESULT get_state(void* buffer, DWORD size);
    virtual LRESULT set_state(const void* bytes, DWORD size);
    virtual LRESULT configure(HWND owner, bool query);

    // Whether a stored frame in decodes to the BI_RGB format out of the same size; out null asks about
    // the input alone.
    bool decompress_query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    // Whether a compression call has a BI_RGB input format and every buffer.
    static bool compress_call_valid(const ICCOMPRESS& c);
    // Whether a decompression call has a stored input that decodes to its output format, and every
    // buffer.
    bool decompress_call_valid(const ICDECOMPRESS& d) const;
};

} // namespace tvx::vfw
