#pragma once
// The common part of the capture sources: the pins ("Analog Video In" from the crossbar,
// "Capture", "Preview", "VP"), the stream configuration over the source's capabilities, and
// one streaming thread while running that asks the source for frames and delivers each on
// every connected output.

#include "platform/com/property_frame.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/capture_format.h"
#include "platform/dshow/device_interfaces.h"

#include <condition_variable>
#include <thread>

namespace tvx::dshow {

class CaptureSource : public WithInterfaces<BaseFilter, IAMStreamConfig, IAMAnalogVideoDecoder,
                                            IAMVideoProcAmp, ISpecifyPropertyPages> {
public:
    // The pages of the controls the device has: picture properties, video decoder, stream
    // format.
    HRESULT GetPages(CAUUID* pages) override;
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

protected:
    struct Layout {
        bool analog_input;
        bool preview;
        bool vp;
    };
    CaptureSource(const CLSID& clsid, Layout layout);
    // Subclasses call it first in their destructor: the thread must not outlive them.
    void end_streaming();

    virtual std::vector<StreamCapability> capabilities() const = 0;
    virtual RequestedFormat current_format() const = 0;
    // Puts a covered format on the device; its failure leaves the format as it was.
    virtual HRESULT apply_format(const RequestedFormat& f) = 0;
    virtual bool video_info2() const { return false; }
    virtual REFERENCE_TIME frame_time() const { return 400000; }
    virtual ULONG standards() const { return 0; }
    virtual bool has_decoder() const = 0;
    virtual bool has_proc_amp() const = 0;
    // The device's error when it cannot start streaming (gone, busy).
    virtual HRESULT start_streaming() = 0;
    virtual void stop_streaming() = 0;
    // On the streaming thread: the next frame of the current format into frame (sized by the
    // source), or false when none came (time-out, delivery off, device gone).
    virtual bool next_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start) = 0;
    // Sleeps until the time or until streaming ends; whether streaming goes on.
    bool wait_until(std::chrono::steady_clock::time_point t);
    bool stopping() const;

    void* query(REFIID iid) override;
    HRESULT on_state_change(FILTER_STATE from, FILTER_STATE to) override;

private:
    void stream();

    Pin* capture_ = nullptr;
    Pin* preview_ = nullptr;
    Pin* vp_ = nullptr;
    std::thread thread_;
    mutable std::mutex run_mutex_;
    std::condition_variable run_changed_;
    bool stop_ = false;
};

} // namespace tvx::dshow
