// Frame size negotiation, video standard, crossbar routing and the device settings record.

#include "video/com_util.h"
#include "video/cvideo.h"
#include "video/frame_size.h"
#include "video/log.h"
#include "video/video_standards.h"

#include <algorithm>
#include <string>
#include <vector>

using kolbrin::detail_ok;
using kolbrin::log_message;
using kolbrin::safe_release;

namespace {

// The picture header of a media type whose block is a complete VIDEOINFOHEADER, else null.
BITMAPINFOHEADER* video_header(AM_MEDIA_TYPE* type) {
    // The size check makes the cast below stay inside the format block; a block shorter than
    // VIDEOINFOHEADER, a missing block or another format type all give null.
    if (!type || type->formattype != FORMAT_VideoInfo || !type->pbFormat ||
        type->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
}

// Returns null when the object is null or the interface is not supported; otherwise the caller
// owns the returned reference and must Release it.
template <typename I> I* query(IUnknown* object, const IID& iid) {
    I* result = nullptr;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&result));
    return result;
}

std::string text(long n) {
    return std::to_string(n);
}

} // namespace

// A height of 0 makes requested_frame_size derive it from the width: 641 rounds to 644, and 644 *
// 3 / 4 = 483 rounds up to 484, giving 644 x 484.
void CVIDEO::set_videosize(int new_width) {
    kolbrin::frame_size size = kolbrin::requested_frame_size(new_width, 0);
    set_videosize(size.width, size.height);
}

// Both sides are rounded up to multiples of four. The device format is rebuilt only when the
// capture format's current size differs from the request.
void CVIDEO::set_videosize(int new_width, int new_height) {
    kolbrin::frame_size size = kolbrin::requested_frame_size(new_width, new_height);
    const int W = size.width, H = size.height;
    log_message(("set captureframe size: " + text(W) + " x " + text(H)).c_str());
    if (pCapture) {
        OAFilterState state = State_Stopped;
        // The one-millisecond wait can return something other than S_OK while the graph is
        // changing state; anything but S_OK with State_Running counts as not running.
        lastResult = pMediaControl ? pMediaControl->GetState(1, &state) : E_POINTER;
        bool was_running = lastResult == S_OK && state == State_Running;
        IAMStreamConfig* config = nullptr;
        pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, pCapture, IID_IAMStreamConfig,
                                reinterpret_cast<void**>(&config));
        // The method leaves here without storing width and height.
        if (!config) {
            log_message("find interface IAMStreamConfig is failed. cant change captureframe size");
            return;
        }
        AM_MEDIA_TYPE* format = nullptr;
        config->GetFormat(&format);
        media_info(format, "current stream format: ");
        BITMAPINFOHEADER* header = video_header(format);
        // A format that is not a VIDEOINFOHEADER gives a null header and skips the change, but the
        // requested size is still stored below.
        if (header && !(header->biWidth == W && header->biHeight == H)) {
            header->biWidth = W;
            header->biHeight = H;
            // This may swap format for a device capability whose size is snapped to that
            // capability's granularity and limits. When nothing fits, the edited request is sent
            // unchanged.
            find_compatiblemedia(config, &format);
            // The graph is stopped and the filters disconnected before SetFormat, so the new
            // format applies to an unconnected pin.
            stop();
            DisconnectFilters(false);
            lastResult = config->SetFormat(format);
            log_message("set format to AMStreamConfig", SUCCEEDED(lastResult) ? detail_ok : get_error());
            DeleteMediaType(format);
            // Resetting to null after each free keeps the DeleteMediaType after the block from
            // freeing the same type twice.
            format = nullptr;
            config->GetFormat(&format);
            media_info(format, "-- new stream format: ");
            DeleteMediaType(format);
            format = nullptr;
            // The interface is released before BuildFilters, and the pointer is nulled so the
            // safe_release after the block does not see a released pointer.
            config->Release();
            config = nullptr;
            BuildFilters();
            // The grabber is reconnected and played only when the graph was running beforehand.
            // Otherwise the rebuilt graph stays stopped.
            if (was_running) {
                connect_grabber();
                play();
                read_grabber_type("connectgrabber format: ");
            }
        }
        DeleteMediaType(format);
        safe_release(config);
    }
    // The rounded request is stored here whether or not the device accepted it, and also when
    // there is no capture filter.
    width = W;
    height = H;
}

// Walks every capability and keeps only YUY2 or RGB24 ones with nonzero granularity. Each is
// scored by fit_capability, and the request is replaced by the lowest-scoring one, resized to the
// fitted width and height.
void CVIDEO::find_compatiblemedia(IAMStreamConfig* config, AM_MEDIA_TYPE** type) {
    if (!opened || !config || !type) return;
    BITMAPINFOHEADER* request = video_header(*type);
    if (!request) return;
    int count = 0, caps_size = 0;
    config->GetNumberOfCapabilities(&count, &caps_size);
    // The buffer is at least one VIDEO_STREAM_CONFIG_CAPS, so the cast in the loop stays in bounds
    // even when the reported size is smaller or negative.
    std::vector<BYTE> caps_buffer(
        std::max<std::size_t>(std::size_t(caps_size > 0 ? caps_size : 0), sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    const int rw = request->biWidth, rh = request->biHeight;
    log_message(("   find AM_MEDIA_TYPE: " + text(rw) + " x " + text(rh) + " x " + text(request->biBitCount))
                    .c_str());
    // A best_score of 0 means nothing has been chosen yet, so the first usable capability is
    // always taken.
    long best_score = 0;
    int best = -1, best_w = 0, best_h = 0;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* candidate = nullptr;
        if (FAILED(config->GetStreamCaps(i, &candidate, caps_buffer.data())) || !candidate) continue;
        const auto* caps = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps_buffer.data());
        bool yuy2 = candidate->subtype == MEDIASUBTYPE_YUY2;
        bool rgb24 = candidate->subtype == MEDIASUBTYPE_RGB24;
        if (candidate->pbFormat && (yuy2 || rgb24) && caps->OutputGranularityX && caps->OutputGranularityY) {
            kolbrin::capability_fit fit = kolbrin::fit_capability(
                rw, rh, caps->OutputGranularityX, caps->OutputGranularityY, caps->MinOutputSize.cx,
                caps->MinOutputSize.cy, caps->MaxOutputSize.cx, caps->MaxOutputSize.cy, rgb24);
            // Ties go to the later capability because of the <=. For a 640 x 480 request met
            // exactly, a YUY2 capability scores 1 and an RGB24 one scores 3.
            if (best_score == 0 || fit.score <= best_score) {
                best = i;
                best_w = fit.width;
                best_h = fit.height;
                best_score = fit.score;
            }
        }
        DeleteMediaType(candidate);
    }
    if (best < 0) {
        log_message("   nothing not found. try default");
        return;
    }
    AM_MEDIA_TYPE* chosen = nullptr;
    // The loop freed every candidate, so the winning capability is fetched again by its index.
    config->GetStreamCaps(best, &chosen, caps_buffer.data());
    BITMAPINFOHEADER* header = video_header(chosen);
    if (!header) {
        // Not a format whose size can be set: keep the request as it was.
        DeleteMediaType(chosen);
        log_message("   nothing not found. try default");
        return;
    }
    // The caller's type is freed and replaced, so the caller now owns the chosen type.
    DeleteMediaType(*type);
    *type = chosen;
    header->biWidth = best_w;
    header->biHeight = best_h;
    log_message(
        ("   found: " + text(best_w) + " x " + text(best_h) + " x " + text(header->biBitCount)).c_str());
}

// Routes the input to every video decoder output, and routes its related audio pin to every audio
// decoder output. The input is not range-checked here; an index the crossbar rejects ends the
// call.
void CVIDEO::set_activevideo(long input) {
    if (!opened) return;
    if (!pCrossbar) {
        log_message("change videopin failed! crossbar is not implemented on this device");
        return;
    }
    LONG related = -1, type = 0;
    if (FAILED(pCrossbar->get_CrossbarPinInfo(TRUE, input, &related, &type))) return;
    for (LONG output = 0; output < crossbarOutputs; ++output) {
        LONG out_related = -1, out_type = 0;
        pCrossbar->get_CrossbarPinInfo(FALSE, output, &out_related, &out_type);
        if (out_type == PhysConn_Video_VideoDecoder)
            pCrossbar->Route(output, input);
        else if (out_type == PhysConn_Audio_AudioDecoder && related != -1)
            pCrossbar->Route(output, related);
    }
}

// Counts are refreshed only when a crossbar exists. Otherwise the cached input count is returned.
int CVIDEO::count_videopin() {
    if (pCrossbar) {
        LONG outputs = 0, inputs = 0;
        pCrossbar->get_PinCounts(&outputs, &inputs);
        crossbarOutputs = outputs;
        crossbarInputs = inputs;
    }
    return crossbarInputs;
}

namespace {

// The input routed to the crossbar's first video decoder output; -1 for none.
long routed_video_input(IAMCrossbar* crossbar, long outputs) {
    for (LONG output = 0; output < outputs; ++output) {
        LONG related = -1, type = 0;
        crossbar->get_CrossbarPinInfo(FALSE, output, &related, &type);
        if (type == PhysConn_Video_VideoDecoder) {
            LONG input = -1;
            crossbar->get_IsRoutedTo(output, &input);
            return input;
        }
    }
    return -1;
}

} // namespace

// The counts are refreshed first, so the output loop uses the device's current number of outputs.
long CVIDEO::get_videopin() {
    if (!pCrossbar) return -1;
    count_videopin();
    return routed_video_input(pCrossbar, crossbarOutputs);
}

bool CVIDEO::set_videopin(long input) {
    // count_videopin refreshes the counts, so input is checked against the device's current number
    // of inputs.
    if (!opened || !pCrossbar || input < 0 || input >= count_videopin()) return false;
    set_activevideo(input);
    return true;
}

// The inputs list gets only crossbar inputs with a known name. When a pin is skipped, list
// positions no longer match crossbar input indexes. The ready flag is false while the list is
// rebuilt.
void CVIDEO::setDeviceInfo() {
    crossbarOutputs = 0;
    crossbarInputs = 0;
    if (pCrossbar) {
        LONG outputs = 0, inputs = 0;
        pCrossbar->get_PinCounts(&outputs, &inputs);
        crossbarOutputs = outputs;
        crossbarInputs = inputs;
    }
    videoParams.inputs.ready = false;
    videoParams.inputs.clear();
    for (LONG input = 0; pCrossbar && input < crossbarInputs; ++input) {
        LONG related = -1, type = 0;
        pCrossbar->get_CrossbarPinInfo(TRUE, input, &related, &type);
        if (const char16_t* name = kolbrin::input_name(type)) videoParams.inputs.add(kolbrin::Variant(name));
    }
    videoParams.inputs.ready = true;
}

ParamVideo* CVIDEO::get_capsDevice() {
    if (!opened) return nullptr;
    if (!pCrossbar && !pCapture) {
        videoParams.inputs.clear();
        return &videoParams;
    }
    // This uses the cached output count from the last refresh.
    if (pCrossbar) videoParams.switcher = std::int32_t(routed_video_input(pCrossbar, crossbarOutputs));
    if (pCapture) {
        if (auto* decoder = query<IAMAnalogVideoDecoder>(pCapture, IID_IAMAnalogVideoDecoder)) {
            LONG standard = 0;
            decoder->get_TVFormat(&standard);
            videoParams.formatvideo = kolbrin::standard_index(standard);
            decoder->Release();
        }
        if (auto* amp = query<IAMVideoProcAmp>(pCapture, IID_IAMVideoProcAmp)) {
            // Property indexes 0 through 8 are passed both to the proc amp and to picture(), so
            // the two must agree on their order.
            for (int property = 0; property < 9; ++property) {
                ParamValue& record = videoParams.picture(property);
                // The locals start from the stored record, so a failed GetRange leaves the record
                // as it was.
                LONG min = record.min, max = record.max, step = record.step, def = record.default_value,
                     flags = record.caps_flags;
                if (SUCCEEDED(amp->GetRange(property, &min, &max, &step, &def, &flags))) {
                    record.min = min;
                    record.max = max;
                    record.step = step;
                    record.default_value = def;
                    record.caps_flags = flags;
                }
                // A failed Get keeps the previously stored value.
                LONG value = record.value, value_flags = 0;
                if (SUCCEEDED(amp->Get(property, &value, &value_flags))) record.value = value;
            }
            amp->Release();
        }
    }
    videoParams.no_overlay.value = noOverlay ? 1 : 0;
    videoParams.no_preview.value = noPreview ? 1 : 0;
    return &videoParams;
}

void CVIDEO::set_capsDevice(ParamVideo* params) {
    if (!params) return;
    // The overlay switch first; when both change, its one rebuild takes the preview switch too.
    bool no_overlay = params->no_overlay.value != 0;
    bool no_preview = params->no_preview.value != 0;
    if (no_overlay != noOverlay && no_preview != noPreview) noPreview = no_preview;
    SwitchOverlayMode(no_overlay);
    SwitchPreviewMode(no_preview);
    // The overlay and preview switches above apply even when no device is open.
    if (!opened) return;
    if (pCrossbar) set_activevideo(params->switcher);
    if (auto* decoder = query<IAMAnalogVideoDecoder>(pCapture, IID_IAMAnalogVideoDecoder)) {
        // A negative index, or one at or above unknown_standard_index, writes nothing, so the
        // decoder keeps its current standard.
        if (params->formatvideo >= 0 && params->formatvideo < kolbrin::unknown_standard_index)
            decoder->put_TVFormat(kolbrin::video_standards[params->formatvideo].value);
        decoder->Release();
    }
    if (auto* amp = query<IAMVideoProcAmp>(pCapture, IID_IAMVideoProcAmp)) {
        for (int property = 0; property < 9; ++property)
            amp->Set(property, params->picture(property).value, VideoProcAmp_Flags_Auto);
        amp->Release();
    }
}
