#pragma once
// A codec that stores frames uncompressed but can be told to refuse the format, fail or fault at a
// given frame: installed for one test and removed again.

#include <cstring>
#include <stdexcept>

#include "platform/vfw/codec_driver.h"

namespace avi_test {

struct fake_behaviour {
    bool refuse_format = false;
    int fail_at = -1;  // ICCompress answers ICERR_ERROR for this frame number
    int throw_at = -1; // ICCompress throws for this frame number
    int frames = 0;    // frames seen
    int opened = 0, closed = 0;
};

class fake_driver final : public tvx::vfw::codec_driver {
public:
    explicit fake_driver(fake_behaviour& b) : b(b) { ++b.opened; }
    ~fake_driver() override { ++b.closed; }
    LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) override {
        auto* in = reinterpret_cast<BITMAPINFOHEADER*>(first);
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(second);
        switch (msg) {
        case ICM_COMPRESS_QUERY:
        case ICM_COMPRESS_BEGIN:
            return b.refuse_format ? ICERR_BADFORMAT : ICERR_OK;
        case ICM_COMPRESS_GET_FORMAT:
            if (out == nullptr) return sizeof(BITMAPINFOHEADER);
            *out = *in;
            out->biSizeImage = tvx::vfw::dib_image_size(*in);
            return ICERR_OK;
        case ICM_COMPRESS_GET_SIZE:
            return LRESULT(tvx::vfw::dib_image_size(*in));
        case ICM_COMPRESS_END:
            return ICERR_OK;
        case ICM_COMPRESS: {
            auto& c = *reinterpret_cast<ICCOMPRESS*>(first);
            int n = b.frames++;
            if (n == b.throw_at) throw std::runtime_error("codec fault");
            if (n == b.fail_at) return ICERR_ERROR;
            DWORD size = tvx::vfw::dib_image_size(*c.lpbiInput);
            std::memcpy(c.lpOutput, c.lpInput, size);
            c.lpbiOutput->biSizeImage = size;
            *c.lpdwFlags = AVIIF_KEYFRAME;
            return ICERR_OK;
        }
        default:
            return ICERR_UNSUPPORTED;
        }
    }

private:
    fake_behaviour& b;
};

constexpr DWORD FAKE = MAKEFOURCC('F', 'A', 'K', 'E');

// Installs the fake codec for the lifetime of the object.
class fake_codec {
public:
    fake_codec() {
        tvx::vfw::codec_class c;
        c.fccHandler = FAKE;
        c.name = u"FAKE";
        c.description = u"Test codec";
        c.open = [this](UINT) { return std::make_unique<fake_driver>(behaviour); };
        tvx::vfw::install_codec(c);
    }
    ~fake_codec() { tvx::vfw::remove_codec(ICTYPE_VIDEO, FAKE); }
    fake_behaviour behaviour;
};

} // namespace avi_test
