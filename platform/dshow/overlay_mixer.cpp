#include "platform/dshow/base_filter.h"
#include "platform/dshow/registry.h"

namespace tvx::dshow {

namespace {

// Passes the video on unchanged: with no overlay surfaces, mixing is the identity. It takes
// part in rendering, so a preview pin rendered with it in the graph goes through it.
class OverlayMixer : public BaseFilter {
public:
    OverlayMixer() : BaseFilter(CLSID_OverlayMixer) {
        PinHooks in;
        in.accepts = [](const AM_MEDIA_TYPE& mt) { return mt.majortype == MEDIATYPE_Video; };
        in.receive = [this](const Sample& s) { output_->deliver(s); };
        input_ = add_pin(PINDIR_INPUT, u"Input0", GUID_NULL, in);
        PinHooks out;
        out.offered = [this] { return input_->pass_through_types(); };
        output_ = add_pin(PINDIR_OUTPUT, u"Output", GUID_NULL, out);
    }
    bool renders_video() const override { return true; }

private:
    Pin* input_;
    Pin* output_;
};

} // namespace

HRESULT create_overlay_mixer(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<OverlayMixer>();
    return S_OK;
}

} // namespace tvx::dshow
