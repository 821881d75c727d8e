/*
 * Makes a filter that turns YUY2 or YV12 frames into RGB32 or RGB24 frames of the same size. The
 * input's connection type fixes the size the output offers. Each received sample is converted into
 * the filter's own buffer and pushed downstream on the same streaming thread.
 */
#include "platform/dshow/base_filter.h"
#include "platform/dshow/pixel_convert.h"
#include "platform/dshow/registry.h"

#include <mutex>
#include <vector>

namespace tvx::dshow {

namespace {

// Decodes YUY2 and YV12 into RGB32 (preferred) or RGB24 of the same size.
class AviDecompressor : public BaseFilter {
public:
    AviDecompressor() : BaseFilter(CLSID_AVIDec) {
        PinHooks in;
        in.accepts = [](const AM_MEDIA_TYPE& mt) {
            auto s = shape_of(mt);
            return s && (s->subtype == MEDIASUBTYPE_YUY2 || s->subtype == MEDIASUBTYPE_YV12);
        };
        in.receive = [this](const Sample& s) { receive(s); };
        input_ = add_pin(PINDIR_INPUT, u"XForm In", GUID_NULL, in);
        PinHooks out;
        // Offers nothing until the input is connected, so the input must connect before the output
        // can.
        out.offered = [this]() -> std::vector<MediaType> {
            auto s = input_shape();
            if (!s) return {};
            return {make_video_type(MEDIASUBTYPE_RGB32, s->width, s->height),
                    make_video_type(MEDIASUBTYPE_RGB24, s->width, s->height)};
        };
        output_ = add_pin(PINDIR_OUTPUT, u"XForm Out", GUID_NULL, out);
    }
    bool renders_video() const override { return true; }

private:
    std::optional<VideoShape> input_shape() const {
        if (!input_->connected()) return std::nullopt;
        return shape_of(input_->connection_type().get());
    }

    void receive(const Sample& s) {
        auto in = input_shape();
        // A sample shorter than one whole input frame is dropped.
        if (!in || s.size < in->bytes) return;
        auto out = shape_of(output_->connection_type().get());
        // Also dropped when the output's connected size differs from the input's, for example
        // after the input was reconnected at another size.
        if (!out || out->width != in->width || out->height != in->height) return;
        // One conversion at a time uses buffer_. The lock is held through deliver, because
        // downstream reads the buffer during that call.
        std::lock_guard lock(mutex_);
        buffer_.resize(out->bytes);
        yuv_to_rgb(*in, s.data, buffer_.data(), out->subtype == MEDIASUBTYPE_RGB32 ? 32 : 24);
        output_->deliver({buffer_.data(), out->bytes, s.start});
    }

    Pin* input_;
    Pin* output_;
    std::mutex mutex_;
    std::vector<BYTE> buffer_;
};

} // namespace

HRESULT create_avi_decompressor(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<AviDecompressor>();
    return S_OK;
}

} // namespace tvx::dshow
