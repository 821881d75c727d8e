/*
 * Models a device's input switch as a filter: one input pin per connector the device reports, a
 * video decoder output, and an audio decoder output only when some connector carries audio.
 * IAMCrossbar calls are range-checked here and passed to the shared CrossbarDevice, whose audio
 * routing, shown here, only records the chosen input. Input pins accept no media type and the
 * video output offers analog video, so in a graph the crossbar connects downstream only to a pin
 * taking analog video, such as the capture source's analog input.
 */
#include "platform/dshow/crossbar.h"

#include <string>

namespace tvx::dshow {

HRESULT CrossbarDevice::route_audio(LONG input) {
    // Audio routing only records the input; nothing on the device changes.
    audio_ = input;
    return S_OK;
}

HRESULT CrossbarDevice::routed_audio(LONG* input) const {
    *input = audio_;
    return S_OK;
}

std::u16string connector_pin_name(LONG type) {
    switch (type) {
    case PhysConn_Video_Tuner:
        return u"Video Tuner In";
    case PhysConn_Video_Composite:
        return u"Video Composite In";
    case PhysConn_Video_SVideo:
        return u"Video SVideo In";
    case PhysConn_Video_RGB:
        return u"Video RGB In";
    case PhysConn_Video_SCART:
        return u"Video SCART In";
    case PhysConn_Video_USB:
        return u"Video USB In";
    case PhysConn_Audio_Tuner:
        return u"Audio Tuner In";
    case PhysConn_Audio_Line:
        return u"Audio Line In";
    case PhysConn_Audio_Mic:
        return u"Audio Mic In";
    default:
        // Unlisted connector types are named by side: values from PhysConn_Audio_Tuner upward are
        // audio, the rest video.
        return type >= PhysConn_Audio_Tuner ? u"Audio In" : u"Video In";
    }
}

namespace {

bool is_audio(LONG type) {
    return type >= PhysConn_Audio_Tuner;
}

std::u16string numbered(int n, const std::u16string& name) {
    std::string digits = std::to_string(n);
    // The digits are ASCII, so widening each char gives the UTF-16 text: 2 and "Audio Line In"
    // make "2: Audio Line In".
    return std::u16string(digits.begin(), digits.end()) + u": " + name;
}

class Crossbar : public WithInterfaces<BaseFilter, IAMCrossbar> {
public:
    Crossbar(const CLSID& clsid, std::shared_ptr<CrossbarDevice> device)
        : WithInterfaces<BaseFilter, IAMCrossbar>(clsid), device_(std::move(device)),
          inputs_(device_->crossbar_inputs()) {
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            PinHooks in;
            // Connector inputs never accept a connection; they exist to be listed and routed.
            in.accepts = [](const AM_MEDIA_TYPE&) { return false; };
            add_pin(PINDIR_INPUT, numbered(int(i), connector_pin_name(inputs_[i].type)), GUID_NULL, in);
        }
        PinHooks video;
        video.offered = [] {
            MediaType t;
            t.get().majortype = MEDIATYPE_AnalogVideo;
            t.get().formattype = FORMAT_None;
            return std::vector<MediaType>{t};
        };
        add_pin(PINDIR_OUTPUT, numbered(0, u"Video Decoder Out"), GUID_NULL, video);
        for (const CrossbarInput& i : inputs_)
            if (is_audio(i.type)) audio_output_ = true;
        if (audio_output_) add_pin(PINDIR_OUTPUT, numbered(1, u"Audio Decoder Out"), GUID_NULL, {});
    }

    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override {
        if (!outputs || !inputs) return E_POINTER;
        *outputs = audio_output_ ? 2 : 1;
        *inputs = static_cast<LONG>(inputs_.size());
        return S_OK;
    }
    HRESULT CanRoute(LONG output, LONG input) override { return routable(output, input) ? S_OK : S_FALSE; }
    HRESULT Route(LONG output, LONG input) override {
        if (!routable(output, input)) return E_INVALIDARG;
        // Output 0 is video, output 1 audio.
        return output == 0 ? device_->route_video(input) : device_->route_audio(input);
    }
    HRESULT get_IsRoutedTo(LONG output, LONG* input) override {
        if (!input) return E_POINTER;
        if (output < 0 || output >= (audio_output_ ? 2 : 1)) return E_INVALIDARG;
        return output == 0 ? device_->routed_video(input) : device_->routed_audio(input);
    }
    HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override {
        if (!related || !type) return E_POINTER;
        if (isInput) {
            if (index < 0 || index >= static_cast<LONG>(inputs_.size())) return E_INVALIDARG;
            *related = inputs_[index].related;
            *type = inputs_[index].type;
            return S_OK;
        }
        if (index < 0 || index >= (audio_output_ ? 2 : 1)) return E_INVALIDARG;
        *type = index == 0 ? PhysConn_Video_VideoDecoder : PhysConn_Audio_AudioDecoder;
        *related = audio_output_ ? 1 - index : -1;
        return S_OK;
    }

private:
    bool routable(LONG output, LONG input) const {
        if (output < 0 || output >= (audio_output_ ? 2 : 1)) return false;
        // Input -1 is allowed on any valid output.
        if (input == -1) return true;
        if (input < 0 || input >= static_cast<LONG>(inputs_.size())) return false;
        // A connector routes only to its own side: with inputs composite video and line audio,
        // Route(0,1) fails and Route(1,1) succeeds.
        return is_audio(inputs_[input].type) == (output == 1);
    }

    std::shared_ptr<CrossbarDevice> device_;
    // A copy of the device's connector list taken at construction; pin counts and input indexes
    // rest on it.
    std::vector<CrossbarInput> inputs_;
    bool audio_output_ = false;
};

} // namespace

com::Ptr<IBaseFilter> make_crossbar(const CLSID& clsid, std::shared_ptr<CrossbarDevice> device) {
    return com::Ptr<IBaseFilter>::adopt(com::make<Crossbar>(clsid, std::move(device)));
}

} // namespace tvx::dshow
