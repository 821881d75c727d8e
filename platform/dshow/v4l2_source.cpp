/*
 * Presents each V4L2 device as a capture filter and lists the devices as registry entries. The
 * filter forwards analog-decoder, proc-amp, format and streaming calls to one shared V4l2Device,
 * and it feeds its base class frames from read_frame, pausing after reads that give nothing.
 * v4l2_devices opens each node once only to read its card name and closes it again. It then stores
 * a factory that reopens the node for every filter created, so no device stays open between
 * listing and use.
 */
#include "platform/dshow/capture_source.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/v4l2_device.h"
#include "platform/win32/utf8.h"

#include <string>

namespace tvx::dshow {

namespace {

// How long the streaming thread pauses after a read that gave no frame, so that it does not spin.
constexpr int kFailedReadPauseMs = 10;
// Used instead of kFailedReadPauseMs once the device reports itself gone or broken.
constexpr int kEndedStreamPauseMs = 50;
// The time read_frame may wait for one frame, in milliseconds.
constexpr int kFrameWaitMs = 100;

// A V4L2 capture device as a capture filter; its crossbar lists the device's inputs.
class V4l2Source : public CaptureSource {
public:
    explicit V4l2Source(std::shared_ptr<V4l2Device> d)
        : CaptureSource(CLSID_V4l2Source, {true, true, false}), device_(std::move(d)) {}
    // end_streaming runs in the destructor body, before device_ and the other members are
    // destroyed.
    ~V4l2Source() override { end_streaming(); }

    std::vector<Companion> upstream_companions() override {
        // The crossbar is built on this same device object; its name is the card's name with "
        // Crossbar" appended.
        return {{make_crossbar(CLSID_V4l2Crossbar, device_),
                 win32::utf8_to_utf16(device_->card()) + u" Crossbar"}};
    }

    HRESULT get_AvailableTVFormats(LONG* formats) override {
        if (!formats) return E_POINTER;
        *formats = device_->available_standards();
        // The standards are written even for a gone device; only the result tells the caller.
        return device_->gone() ? E_DEVICE_NOT_CONNECTED : S_OK;
    }
    HRESULT put_TVFormat(LONG format) override { return device_->set_standard(format); }
    HRESULT get_TVFormat(LONG* format) override {
        if (!format) return E_POINTER;
        return device_->standard(format);
    }
    HRESULT get_HorizontalLocked(LONG* locked) override {
        if (!locked) return E_POINTER;
        return device_->horizontal_locked(locked);
    }
    HRESULT put_VCRHorizontalLocking(LONG mode) override {
        // The mode is only stored and echoed back by get_VCRHorizontalLocking; the device is just
        // checked for presence.
        vcr_ = mode;
        return device_->gone() ? E_DEVICE_NOT_CONNECTED : S_OK;
    }
    HRESULT get_VCRHorizontalLocking(LONG* mode) override {
        if (!mode) return E_POINTER;
        *mode = vcr_;
        return S_OK;
    }
    HRESULT get_NumberOfLines(LONG* lines) override {
        if (!lines) return E_POINTER;
        LONG s = AnalogVideo_None;
        // If standard leaves s at AnalogVideo_None, 625 lines are reported; NTSC_M, for example,
        // gives 525. Any failure still comes back in hr.
        HRESULT hr = device_->standard(&s);
        *lines = (s & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J | AnalogVideo_NTSC_433 | AnalogVideo_PAL_M |
                       AnalogVideo_PAL_60))
                     ? 525
                     : 625;
        return hr;
    }

    HRESULT GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) override {
        if (!min || !max || !step || !def || !caps) return E_POINTER;
        return device_->control_range(p, min, max, step, def, caps);
    }
    HRESULT Set(LONG p, LONG value, LONG flags) override { return device_->set_control(p, value, flags); }
    HRESULT Get(LONG p, LONG* value, LONG* flags) override {
        if (!value || !flags) return E_POINTER;
        return device_->control(p, value, flags);
    }

protected:
    std::vector<StreamCapability> capabilities() const override { return device_->capabilities(); }
    RequestedFormat current_format() const override { return device_->format(); }
    HRESULT apply_format(const RequestedFormat& f) override { return device_->set_format(f); }
    ULONG standards() const override { return static_cast<ULONG>(device_->available_standards()); }
    bool has_decoder() const override { return device_->has_standards(); }
    bool has_proc_amp() const override { return device_->has_controls(); }
    HRESULT start_streaming() override { return device_->start(); }
    void stop_streaming() override { device_->stop(); }
    bool next_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start) override {
        if (device_->read_frame(frame, start, kFrameWaitMs)) return true;
        // Gone, broken or failing: do not spin while waiting to be stopped.
        const bool ended = device_->gone() || device_->broken();
        wait_until(std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(ended ? kEndedStreamPauseMs : kFailedReadPauseMs));
        return false;
    }

private:
    std::shared_ptr<V4l2Device> device_;
    LONG vcr_ = 0;
};

} // namespace

std::vector<DeviceEntry> v4l2_devices() {
    std::vector<DeviceEntry> out;
    std::shared_ptr<V4l2Io> io = v4l2_io();
    for (const std::string& node : io->list_nodes()) {
        std::shared_ptr<V4l2Device> probe;
        // A node that fails to open is left out of the list.
        if (FAILED(V4l2Device::open(io, node, &probe))) continue;
        std::string card = probe->card();
        // The probe is closed at once; only the card name is kept.
        probe.reset();
        // Captures the seam and node by value, so the factory still works after this call returns
        // and opens a fresh device for every filter.
        FilterFactory create = [io, node](IBaseFilter** f) -> HRESULT {
            if (!f) return E_POINTER;
            *f = nullptr;
            std::shared_ptr<V4l2Device> d;
            HRESULT hr = V4l2Device::open(io, node, &d);
            if (FAILED(hr)) return hr;
            *f = com::make<V4l2Source>(std::move(d));
            return S_OK;
        };
        out.push_back({win32::utf8_to_utf16(card), win32::utf8_to_utf16(node), CLSID_V4l2Source, create});
    }
    return out;
}

} // namespace tvx::dshow
