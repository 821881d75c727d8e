/*
 * Implements the shared capture filter. The constructor creates the pins from the layout, and the
 * IAMStreamConfig methods check and report formats against the subclass's capabilities. State
 * changes start and stop one streaming thread. Entering Running starts the device, clears stop_
 * and launches stream(), which pulls frames through next_frame and hands each to the output pins
 * present. Leaving Running sets stop_ under run_mutex_, wakes any wait_until, joins the thread,
 * then stops the device.
 */
#include "platform/dshow/capture_source.h"

#include "platform/com/task_memory.h"
#include "platform/win32/threads.h"

#include <cstring>

namespace tvx::dshow {

CaptureSource::CaptureSource(const CLSID& clsid, Layout layout)
    : WithInterfaces<BaseFilter, IAMStreamConfig, IAMAnalogVideoDecoder, IAMVideoProcAmp,
                     ISpecifyPropertyPages>(clsid) {
    if (layout.analog_input) {
        PinHooks in;
        // The analog input takes only analog video, the type the crossbar's output offers.
        in.accepts = [](const AM_MEDIA_TYPE& mt) { return mt.majortype == MEDIATYPE_AnalogVideo; };
        add_pin(PINDIR_INPUT, u"Analog Video In", PIN_CATEGORY_ANALOGVIDEOIN, in);
    }
    PinHooks out;
    // The same hooks serve every output: each offers only the current format and accepts a type
    // only when its subtype, width and height equal it.
    out.offered = [this] {
        return std::vector<MediaType>{format_type(current_format(), video_info2(), frame_time())};
    };
    out.accepts = [this](const AM_MEDIA_TYPE& mt) {
        auto f = requested_format(mt, video_info2());
        RequestedFormat now = current_format();
        return f && f->subtype == now.subtype && f->width == now.width && f->height == now.height;
    };
    out.query = [this](REFIID iid) -> void* {
        // The stream configuration is reachable from the output pins as well as from the filter.
        return iid == IID_IAMStreamConfig ? static_cast<IAMStreamConfig*>(this) : nullptr;
    };
    capture_ = add_pin(PINDIR_OUTPUT, u"Capture", PIN_CATEGORY_CAPTURE, out);
    if (layout.preview) preview_ = add_pin(PINDIR_OUTPUT, u"Preview", PIN_CATEGORY_PREVIEW, out);
    if (layout.vp) vp_ = add_pin(PINDIR_OUTPUT, u"VP", PIN_CATEGORY_VIDEOPORT, out);
}

void* CaptureSource::query(REFIID iid) {
    // Interfaces the device lacks are hidden, even though the class implements them.
    if (iid == IID_IAMAnalogVideoDecoder && !has_decoder()) return nullptr;
    if (iid == IID_IAMVideoProcAmp && !has_proc_amp()) return nullptr;
    return Implements::query(iid);
}

HRESULT CaptureSource::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    std::vector<GUID> list;
    if (has_proc_amp()) list.push_back(CLSID_VideoProcAmpPropertyPage);
    if (has_decoder()) list.push_back(CLSID_VideoDecoderPropertyPage);
    list.push_back(CLSID_VideoStreamConfigPropertyPage);
    // The array comes from CoTaskMemAlloc, so the caller releases it with CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = static_cast<ULONG>(list.size());
    std::memcpy(pages->pElems, list.data(), list.size() * sizeof(GUID));
    return S_OK;
}

HRESULT CaptureSource::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    if (state() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Formats change only while stopped and while no output is connected.
    for (Pin* p : {capture_, preview_, vp_})
        if (p && p->connected()) return VFW_E_ALREADY_CONNECTED;
    auto f = requested_format(*mt, video_info2());
    if (!f || f->subtype != mt->subtype) return VFW_E_INVALIDMEDIATYPE;
    bool covered = false;
    for (const StreamCapability& c : capabilities())
        covered = covered || capability_covers(c, *f);
    if (!covered) return VFW_E_INVALIDMEDIATYPE;
    return apply_format(*f);
}

HRESULT CaptureSource::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt) return E_POINTER;
    MediaType t = format_type(current_format(), video_info2(), frame_time());
    *mt = CreateMediaType(&t.get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureSource::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size) return E_POINTER;
    *count = static_cast<int>(capabilities().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT CaptureSource::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
    if (!mt || !caps) return E_POINTER;
    *mt = nullptr;
    std::vector<StreamCapability> all = capabilities();
    if (index < 0) return E_INVALIDARG;
    // An index past the end gives S_FALSE with a null type. Each capability is described at its
    // largest size.
    if (index >= static_cast<int>(all.size())) return S_FALSE;
    const StreamCapability& c = all[index];
    MediaType t = format_type({c.subtype, c.max_size.cx, c.max_size.cy}, video_info2(), frame_time());
    *mt = CreateMediaType(&t.get());
    if (!*mt) return E_OUTOFMEMORY;
    VIDEO_STREAM_CONFIG_CAPS scc = capability_caps(c, standards(), frame_time());
    std::memcpy(caps, &scc, sizeof scc);
    return S_OK;
}

HRESULT CaptureSource::on_state_change(FILTER_STATE from, FILTER_STATE to) {
    if (to == State_Running) {
        // The device is started before the thread, so a start failure leaves no thread running.
        HRESULT hr = start_streaming();
        if (FAILED(hr)) return hr;
        {
            std::lock_guard lock(run_mutex_);
            // stop_ is still true from the previous stop and must be cleared before the thread
            // starts, or stream() would exit at once.
            stop_ = false;
        }
        thread_ = std::thread([this] {
            tvx::win32::name_this_thread("capture");
            stream();
        });
    } else if (from == State_Running) {
        end_streaming();
    }
    return S_OK;
}

void CaptureSource::end_streaming() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(run_mutex_);
        stop_ = true;
    }
    // The notify wakes a source sleeping in wait_until. The device is stopped only after the join,
    // so next_frame never runs against a stopped device.
    run_changed_.notify_all();
    thread_.join();
    stop_streaming();
}

bool CaptureSource::stopping() const {
    std::lock_guard lock(run_mutex_);
    return stop_;
}

bool CaptureSource::wait_until(std::chrono::steady_clock::time_point t) {
    std::unique_lock lock(run_mutex_);
    // True when the time passed with stop_ still false; false as soon as stop_ is set.
    return !run_changed_.wait_until(lock, t, [&] { return stop_; });
}

void CaptureSource::stream() {
    std::vector<BYTE> frame;
    while (!stopping()) {
        REFERENCE_TIME start = 0;
        // A missed frame just retries, and stop_ is checked again before each attempt.
        if (!next_frame(frame, start)) continue;
        Sample s{frame.data(), static_cast<long>(frame.size()), start};
        // Each output pin present gets the same sample and start time.
        for (Pin* p : {capture_, preview_, vp_})
            if (p) p->deliver(s);
    }
}

} // namespace tvx::dshow
