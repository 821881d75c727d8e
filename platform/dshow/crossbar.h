#pragma once
// A capture device's crossbar filter: its inputs as the device reports them, a video decoder
// output (and an audio decoder output when there are audio inputs), routing through the
// device that owns it.

#include "platform/dshow/base_filter.h"
#include "platform/dshow/device_interfaces.h"
#include "platform/dshow/test_signal.h"

#include <memory>

namespace tvx::dshow {

class CrossbarDevice {
public:
    virtual ~CrossbarDevice() = default;
    virtual std::vector<CrossbarInput> crossbar_inputs() const = 0;
    // Routes a video input (or -1) to the decoder; the device's failure when it cannot.
    virtual HRESULT route_video(LONG input) = 0;
    virtual HRESULT routed_video(LONG* input) const = 0;
    // Audio routing is kept by the crossbar itself unless the device overrides it.
    virtual HRESULT route_audio(LONG input);
    virtual HRESULT routed_audio(LONG* input) const;

private:
    LONG audio_ = -1;
};

com::Ptr<IBaseFilter> make_crossbar(const CLSID& clsid, std::shared_ptr<CrossbarDevice> device);

// The crossbar input pin name of a connector type ("Video Composite In").
std::u16string connector_pin_name(LONG type);

} // namespace tvx::dshow
