/*
 * Splits one video input into a capture and a preview output, and both outputs offer the input
 * connection's types. Each received sample is delivered to capture first, then to preview, on the
 * thread that called receive.
 */
#include "platform/dshow/base_filter.h"
#include "platform/dshow/registry.h"

namespace tvx::dshow {

namespace {

// One input to a capture and a preview output carrying the same samples.
class SmartTee : public BaseFilter {
public:
    SmartTee() : BaseFilter(CLSID_SmartTee) {
        PinHooks in;
        // Only the major type is checked, so any video subtype connects.
        in.accepts = [](const AM_MEDIA_TYPE& mt) { return mt.majortype == MEDIATYPE_Video; };
        in.receive = [this](const Sample& s) {
            capture_->deliver(s);
            preview_->deliver(s);
        };
        input_ = add_pin(PINDIR_INPUT, u"Input", GUID_NULL, in);
        PinHooks out;
        out.offered = [this] { return input_->pass_through_types(); };
        capture_ = add_pin(PINDIR_OUTPUT, u"Capture", PIN_CATEGORY_CAPTURE, out);
        preview_ = add_pin(PINDIR_OUTPUT, u"Preview", PIN_CATEGORY_PREVIEW, out);
    }

private:
    Pin* input_;
    Pin* capture_;
    Pin* preview_;
};

} // namespace

// Factory the registry lists; the new filter carries the caller's one reference.
HRESULT create_smart_tee(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<SmartTee>();
    return S_OK;
}

} // namespace tvx::dshow
