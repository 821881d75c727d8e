// The library's filter chain behind the device, the preview, running and the pin helpers.

#include "platform/win32/ticks.h"
#include "video/com_util.h"
#include "video/cvideo.h"
#include "video/host_window.h"
#include "video/log.h"
#include "video/narrow_text.h"

#include <cstdio>
#include <string>
#include <vector>

using kolbrin::detail_ok;
using kolbrin::log_message;
using kolbrin::safe_release;

namespace kolbrin {

namespace {

// One per thread: the text stays valid until the same thread's next call, and two capture objects
// used on two threads never share it. A plain buffer, so that no per-thread destructor keeps the
// library loaded after it is unloaded. Filter and pin names have at most 127 characters each, one
// narrow byte per character.
thread_local char pin_text[128 + 1 + 128];

// One searchable pin category: the name find_pin accepts for it and the category GUID a pin
// reports.
struct pin_category_name {
    const char16_t* name;
    const GUID* category;
};

// category_name gives the name of the first entry whose GUID equals the pin's category. A category
// not listed gives no name, so such a pin is found only by its own name.
const pin_category_name pin_categories[] = {
    {u"AnalogVideoIn", &PIN_CATEGORY_ANALOGVIDEOIN},
    {u"Capture", &PIN_CATEGORY_CAPTURE},
    {u"CC", &PIN_CATEGORY_CC},
    {u"EDS", &PIN_CATEGORY_EDS},
    {u"NABTS", &PIN_CATEGORY_NABTS},
    {u"Preview", &PIN_CATEGORY_PREVIEW},
    {u"Still", &PIN_CATEGORY_STILL},
    {u"Teletext", &PIN_CATEGORY_TELETEXT},
    {u"Timecode", &PIN_CATEGORY_TIMECODE},
    {u"VBI", &PIN_CATEGORY_VBI},
    {u"Videoport", &PIN_CATEGORY_VIDEOPORT},
    {u"Videoport_VBI", &PIN_CATEGORY_VIDEOPORT_VBI},
};

char16_t fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The loop stops at the end of a or at the first difference, and the last comparison also needs b
// to end there, so a prefix never matches: "cap" against "Capture" ends comparing 0 with 't' and
// is false, while "capture" is true.
bool same_ignoring_case(const char16_t* a, const char16_t* b) {
    while (*a && fold(*a) == fold(*b))
        ++a, ++b;
    return fold(*a) == fold(*b);
}

// Null when the pin has no IKsPropertySet, when the read fails or returns fewer than the 16 bytes
// of a GUID, or when the GUID is not in the table.
const char16_t* category_name(IPin* pin) {
    IKsPropertySet* properties = nullptr;
    pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties));
    if (!properties) return nullptr;
    GUID category{};
    DWORD returned = 0;
    HRESULT hr = properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                 sizeof category, &returned);
    properties->Release();
    if (FAILED(hr) || returned < sizeof category) return nullptr;
    for (const auto& entry : pin_categories)
        if (*entry.category == category) return entry.name;
    return nullptr;
}

// Logs "<action>: a -> b" with the pins' names; false, with a second line, when either pin is null.
bool log_pin_pair(CVIDEO& video, const char* action, IPin* a, IPin* b) {
    // Each name is appended before the next pinname call, because pinname returns the same
    // per-thread buffer and the second call overwrites the first name.
    std::string line = action;
    line += ": ";
    line += a ? video.pinname(a) : "null";
    line += " -> ";
    line += b ? video.pinname(b) : "null";
    log_message(line.c_str());
    if (a && b) return true;
    log_message("  failed one of pins is null");
    return false;
}

// Only S_OK counts, so a graph still changing state within the timeout (in milliseconds) is taken
// as not in the wanted state.
bool graph_is_in(IMediaControl* control, OAFilterState wanted, LONG timeout) {
    OAFilterState state = State_Stopped;
    return control->GetState(timeout, &state) == S_OK && state == wanted;
}

} // namespace

} // namespace kolbrin

// The graph is stopped before any filter is removed or added. The library's filters get graph
// names starting with '*', which DisconnectFilters only disconnects.
bool CVIDEO::BuildFilters() {
    if (!pGraph) return false; // nothing to build in
    stop();
    // The overlay leaves the graph on every build but its slot keeps the reference, so the same
    // filter is put back when the switch allows it and dropped otherwise.
    remove_filter(pOverlay);
    if (noOverlay)
        safe_release(pOverlay);
    else
        add_filter(pOverlay, u"Overlay Mixer", u"*overlay");
    add_filter(pSmartTee, u"Smart Tee", u"*smart_tee");
    add_filter(pSampleGrabber, u"SampleGrabber", u"*samplegrabber");
    add_filter(pNullRenderer, u"Null Renderer", u"*null_renderer");
    if (deinterlace) add_filter(pDeinterlace, u"Deinterlace Filter", u"*Deinterlace");
    // Both are checked because the slot can still hold a filter from a build made while the switch
    // was on.
    if (pDeinterlace && deinterlace) {
        // The saved state is applied before the filter is connected.
        LoadFilterConfig("deinterlace.bin");
        connect2filters(pCapture, pDeinterlace, u"Capture", nullptr);
        connect2filters(pDeinterlace, pSmartTee, nullptr, nullptr);
    } else {
        connect2filters(pCapture, pSmartTee, u"Capture", nullptr);
    }
    // The Smart Tee's capture output feeds the grabber, which leaves its preview output for the
    // preview steps below.
    connect2filters(pSmartTee, pSampleGrabber, u"Capture", nullptr);
    connect2filters(pSampleGrabber, pNullRenderer, nullptr, nullptr);

    // A capture filter with an output pin named VP is rendered through that pin alone, and the
    // preview pins are not tried.
    IPin* pin = find_Opin(pCapture, u"VP");
    if (pin) {
        lastResult = pGraph->Render(pin);
        log_message("pGraph->Render( VP )", SUCCEEDED(lastResult) ? detail_ok : get_error());
        pin->Release();
        if (SUCCEEDED(lastResult)) {
            // The grabber is connected here too, so that a frame copy never has to rebuild
            // the grabber's state (and stop and run the graph) from the copying thread.
            connect_grabber();
            return true;
        }
        pin = nullptr; // go on as for a device without a "VP" pin
    }
    if (!noPreview) pin = find_Opin(pCapture, u"Preview");
    // With no device preview pin, or with preview switched off, the Smart Tee's preview output is
    // used and the overlay is taken out and released.
    if (!pin) {
        pin = find_Opin(pSmartTee, u"Preview");
        remove_filter(pOverlay);
        safe_release(pOverlay);
    }
    // With no preview output at all, the chain stays without preview and connect_grabber is not
    // called here.
    if (!pin) return true;
    // Without an overlay, the AVI Decompressor is put in the graph for Render to use.
    if (!pOverlay) add_filter(pAviDecompressor, u"AVI Decompressor", u"*AVI Decompressor");
    lastResult = pGraph->Render(pin);
    log_message("pGraph->Render() ", SUCCEEDED(lastResult) ? detail_ok : get_error());
    pin->Release();
    // Last fallback: the Smart Tee's preview output with the overlay out of the graph. Its failure
    // is the only false result.
    if (FAILED(lastResult)) {
        pin = find_Opin(pSmartTee, u"Preview");
        remove_filter(pOverlay);
        lastResult = pin ? pGraph->Render(pin) : E_POINTER;
        log_message("pGraph->Render( SmartTee.Preview )", SUCCEEDED(lastResult) ? detail_ok : get_error());
        safe_release(pin);
        if (FAILED(lastResult)) return false;
    }
    connect_grabber();
    return true;
}

// Enumeration starts again after every removal, since a removal changes the graph the enumerator
// walks. Names starting with '*' only lose their connections, and with all false the names
// recorded at open are left alone. Filters whose removal failed go into refused, so later rounds
// skip them instead of looping on them.
bool CVIDEO::DisconnectFilters(bool all) {
    if (!pGraph) return false;
    log_message("destoy autocreated filters");
    // Filters whose removal failed are passed over on the next rounds.
    std::vector<tvx::com::Ptr<IBaseFilter>> refused;
    bool restart = true;
    while (restart) {
        restart = false;
        IEnumFilters* filters = nullptr;
        if (FAILED(pGraph->EnumFilters(&filters)) || !filters) break;
        filters->Reset();
        IBaseFilter* filter = nullptr;
        while (!restart && filters->Next(1, &filter, nullptr) == S_OK && filter) {
            FILTER_INFO info{};
            lastResult = filter->QueryFilterInfo(&info);
            if (SUCCEEDED(lastResult)) {
                safe_release(info.pGraph);
                kolbrin::UString name(info.achName);
                bool kept = false;
                for (std::int32_t i = 0; !all && i < openFilterNames.count && !kept; ++i)
                    kept = openFilterNames.items[i]->equals(name);
                bool passed_over = false;
                for (const auto& r : refused)
                    passed_over = passed_over || r.get() == filter;
                if (!kept && !passed_over) {
                    if (info.achName[0] == u'*') {
                        disconnect_filter_pins(filter);
                    } else {
                        IBaseFilter* slot = filter;
                        remove_filter(slot);
                        if (FAILED(lastResult))
                            refused.push_back(tvx::com::Ptr<IBaseFilter>::share(filter));
                        else
                            restart = true;
                    }
                }
            }
            safe_release(filter);
        }
        filters->Release();
    }
    return true;
}

// Runs under the lock because GetFrameHeader and getFrame on another thread read pVih and
// grabberType. pVih is cleared before the old format block is freed and set again only after the
// checks below.
void CVIDEO::read_grabber_type(const char* failure_title) {
    kolbrin::ccautolock_t guard(lock);
    pVih = nullptr;
    FreeMediaType(grabberType);
    HRESULT hr = pGrabber ? pGrabber->GetConnectedMediaType(&grabberType) : E_POINTER;
    if (FAILED(hr)) {
        media_info(&grabberType, failure_title);
        log_message("!!!error");
    }
    // Only a complete VIDEOINFOHEADER block counts as a frame format.
    if (grabberType.formattype == FORMAT_VideoInfo && grabberType.pbFormat &&
        grabberType.cbFormat >= sizeof(VIDEOINFOHEADER))
        pVih = reinterpret_cast<VIDEOINFOHEADER*>(grabberType.pbFormat);
}

// The grabber interface is queried once and then kept. Buffering is switched on with the graph
// stopped, and a graph that was running is started again afterwards.
void CVIDEO::connect_grabber() {
    log_message("create ISampleGrabber");
    if (!initialized) {
        log_message("create ISampleGrabber failed. interface not initialized");
        return;
    }
    if (!pSampleGrabber) {
        log_message("ISampleGrabber Filter not in Graph");
        return;
    }
    {
        // A frame copy on another thread reads the field under the lock.
        kolbrin::ccautolock_t guard(lock);
        if (!pGrabber)
            pSampleGrabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber));
    }
    if (!pGrabber) {
        log_message("query interface ISampleGrabber is failed");
        return;
    }
    bool was_running = pMediaControl && kolbrin::graph_is_in(pMediaControl, State_Running, 1);
    stop();
    pGrabber->SetOneShot(FALSE);
    pGrabber->SetBufferSamples(TRUE);
    read_grabber_type("connectgrabber format: ");
    if (was_running) play();
}

// The video window stays hidden while Run starts the graph and is shown only when a host window is
// attached. The state is polled up to 500 times with a 1 ms timeout, and running is set whether or
// not the running state was seen.
void CVIDEO::play() {
    if (!opened) return;
    if (!pVideoWindow) pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVideoWindow));
    if (!pVideoWindow) {
        log_message("query interface IVideoWindow");
        return;
    }
    set_window();
    pVideoWindow->put_Visible(OAFALSE);
    pMediaControl->Run();
    pVideoWindow->put_Visible(hParentWnd ? OATRUE : OAFALSE);
    bool reached = false;
    for (int poll = 0; poll < 500 && !reached; ++poll) {
        OAFilterState state = State_Stopped;
        lastResult = pMediaControl->GetState(1, &state);
        reached = lastResult == S_OK && state == State_Running;
    }
    if (!reached) log_message("warning! stream is not running duration 500ms");
    log_message("play stream...");
    running = true;
}

// A graph already stopped (checked without waiting) is left as it is, including its window and
// running flag. Otherwise the window is hidden before Stop and the state is polled as play() does.
void CVIDEO::stop_and_wait() {
    if (!pMediaControl) return;
    OAFilterState state = State_Stopped;
    lastResult = pMediaControl->GetState(0, &state);
    if (lastResult == S_OK && state == State_Stopped) return;
    log_message("stop videostream");
    if (hParentWnd && pVideoWindow) pVideoWindow->put_Visible(OAFALSE);
    pMediaControl->Stop();
    bool reached = false;
    for (int poll = 0; poll < 500 && !reached; ++poll) {
        lastResult = pMediaControl->GetState(1, &state);
        reached = lastResult == S_OK && state == State_Stopped;
    }
    if (!reached) log_message("warning! stream is not stopped duration 500ms");
    running = false;
}

void CVIDEO::stop() {
    if (opened) stop_and_wait();
}

// Paused is checked without waiting, so a graph still changing state counts as not paused and is
// paused.
void CVIDEO::pause() {
    if (!opened) return;
    if (kolbrin::graph_is_in(pMediaControl, State_Paused, 0)) {
        log_message("videostream unpaused");
        pMediaControl->Run();
    } else {
        log_message("pause videostream");
        pMediaControl->Pause();
    }
}

// Without a host window the video window only stays hidden. With one, the video window becomes the
// host's child, sends its input messages to the host, and fills the host's client area from the
// origin.
void CVIDEO::set_window() {
    if (!pVideoWindow) return;
    pVideoWindow->put_Visible(OAFALSE);
    HWND owner = hParentWnd;
    if (!owner) return;
    pVideoWindow->put_Owner(0);
    pVideoWindow->put_MessageDrain(0);
    pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN);
    pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
    pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(owner));
    SIZE client = kolbrin::host_client_size(owner);
    lastResult = pVideoWindow->SetWindowPosition(0, 0, client.cx, client.cy);
}

void CVIDEO::update_window() {
    set_window();
    if (pVideoWindow && hParentWnd) pVideoWindow->put_Visible(OATRUE);
}

void CVIDEO::change_windowsize() {
    update_window();
}

// While the graph is stopped, only the switch is stored, and BuildFilters reads it at the next
// build.
bool CVIDEO::SwitchOverlayMode(bool no_overlay) {
    bool changed = noOverlay != no_overlay;
    noOverlay = no_overlay;
    return rebuild_running_chain(changed);
}

bool CVIDEO::SwitchPreviewMode(bool no_preview) {
    bool changed = noPreview != no_preview;
    noPreview = no_preview;
    return rebuild_running_chain(changed);
}

// DisconnectFilters(false) keeps the filters present at open connected, so only the library's part
// and what the graph added are rebuilt before running again.
bool CVIDEO::rebuild_running_chain(bool changed) {
    if (!changed || !running) return false;
    stop();
    DisconnectFilters(false);
    BuildFilters();
    play();
    return true;
}

bool CVIDEO::GetDeinterlaceMode() {
    return deinterlace;
}

void CVIDEO::SetDeinterlaceMode(bool on) {
    deinterlace = on;
}

// Returns the first pin in enumeration order that has the direction and matches the name; the
// category is read only when the pin's own name does not match. The returned pin carries the
// enumerator's reference, and pinned-out pins are released.
IPin* CVIDEO::find_pin(IBaseFilter* filter, int direction, const WCHAR* name) {
    if (!filter) return nullptr;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    pins->Reset();
    IPin* answer = nullptr;
    IPin* pin = nullptr;
    while (!answer && pins->Next(1, &pin, nullptr) == S_OK && pin) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            safe_release(info.pFilter);
            if (direction == -1 || int(info.dir) == direction) {
                const char16_t* category = nullptr;
                if (!name || kolbrin::same_ignoring_case(info.achName, name) ||
                    ((category = kolbrin::category_name(pin)) &&
                     kolbrin::same_ignoring_case(category, name))) {
                    answer = pin;
                    pin = nullptr;
                }
            }
        }
        safe_release(pin);
    }
    pins->Release();
    return answer;
}

IPin* CVIDEO::find_Opin(IBaseFilter* filter, const WCHAR* name) {
    return find_pin(filter, PINDIR_OUTPUT, name);
}

IPin* CVIDEO::find_Ipin(IBaseFilter* filter, const WCHAR* name) {
    return find_pin(filter, PINDIR_INPUT, name);
}

// Both pins are searched even when one is missing, so each missing pin gets its own log line. A
// missing filter or pin gives E_INVALIDARG.
HRESULT CVIDEO::connect2filters(IBaseFilter* from, IBaseFilter* to, const WCHAR* output_name,
                                const WCHAR* input_name) {
    if (!from || !to) {
        log_message("connect filters failed! one of filters is null");
        return E_INVALIDARG;
    }
    auto shown = [](const WCHAR* n) { return n ? kolbrin::narrow_of(n) : std::string("any"); };
    IPin* out = find_pin(from, PINDIR_OUTPUT, output_name);
    if (!out) log_message(("pin1('" + shown(output_name) + "') not found").c_str());
    IPin* in = find_pin(to, PINDIR_INPUT, input_name);
    if (!in) log_message(("pin2('" + shown(input_name) + "') not found").c_str());
    lastResult = E_INVALIDARG;
    if (out && in) lastResult = connect2pins(out, in);
    safe_release(out);
    safe_release(in);
    return lastResult;
}

// For a null pin, S_FALSE is a success code, so FAILED does not report it.
HRESULT CVIDEO::connect2pins(IPin* a, IPin* b) {
    if (!kolbrin::log_pin_pair(*this, "connecting", a, b)) return S_FALSE;
    PIN_DIRECTION direction = PINDIR_INPUT;
    // If QueryDirection fails, the direction stays PINDIR_INPUT and b is taken as the output.
    a->QueryDirection(&direction);
    if (!pGraph)
        lastResult = E_POINTER; // no graph to connect in
    else
        lastResult = direction == PINDIR_OUTPUT ? pGraph->Connect(a, b) : pGraph->Connect(b, a);
    if (FAILED(lastResult)) log_message("  connecting: ", get_error());
    return lastResult;
}

// Each side is disconnected separately, the second even when the first fails.
void CVIDEO::disconnect2pins(IPin* a, IPin* b) {
    if (!kolbrin::log_pin_pair(*this, "disconnecting", a, b)) return;
    lastResult = a->Disconnect();
    if (FAILED(lastResult)) log_message("  disconnect pin1", get_error());
    lastResult = b->Disconnect();
    if (FAILED(lastResult)) log_message("  disconnect pin2", get_error());
}

// A filter whose information cannot be read leaves ".pin", and a null pin or unreadable pin leaves
// an empty text. snprintf cuts longer text to the buffer and always terminates it.
char* CVIDEO::pinname(IPin* pin) {
    kolbrin::UString name;
    if (pin) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            FILTER_INFO filter{};
            if (info.pFilter && SUCCEEDED(info.pFilter->QueryFilterInfo(&filter))) {
                name.assign_wide(filter.achName);
                safe_release(filter.pGraph);
            }
            name.append(u".");
            name.append(info.achName);
            safe_release(info.pFilter);
        }
    }
    char* text = kolbrin::pin_text;
    const char* narrow = name.c_str();
    std::snprintf(text, sizeof kolbrin::pin_text, "%s", narrow ? narrow : "");
    return text;
}

// Builds a playback chain for the file, then splices the grabber in. A Video Renderer is added
// first for RenderFile to use. The pin upstream of the renderer's input is moved to the grabber,
// and the grabber feeds the renderer.
void CVIDEO::playAVI(const WCHAR* file_name) {
    init();
    if (!initialized) return;
    log_message("pGraph->RenderFile");
    stop();
    IBaseFilter* renderer = nullptr;
    add_filter(renderer, u"Video Renderer", u"Video Renderer");
    lastResult = pGraph->RenderFile(file_name, nullptr);
    log_message("pGraph->RenderFile...", SUCCEEDED(lastResult) ? detail_ok : get_error());
    BuildGraph();
    IPin* renderer_in = find_Ipin(renderer, nullptr);
    IPin* upstream = nullptr;
    lastResult = renderer_in ? renderer_in->ConnectedTo(&upstream) : E_POINTER;
    // When the renderer is not connected, the chain stays as RenderFile built it and the object is
    // not marked opened.
    if (FAILED(lastResult) || !upstream) {
        log_message("rendIn->ConnectedTo", get_error());
        safe_release(renderer_in);
        safe_release(renderer);
        return;
    }
    disconnect2pins(upstream, renderer_in);
    BuildGraph();
    CurrentFilterListInGraph();
    add_filter(pSampleGrabber, u"SampleGrabber", u"*samplegrabber");
    IPin* grabber_in = find_Ipin(pSampleGrabber, nullptr);
    lastResult = connect2pins(upstream, grabber_in);
    safe_release(grabber_in);
    connect2filters(pSampleGrabber, renderer, nullptr, nullptr);
    BuildGraph();
    safe_release(upstream);
    safe_release(renderer_in);
    safe_release(renderer);
    // Marks the object opened without a device, so that play() and stop() act on this graph.
    opened = true;
    play();
    // Because the graph is running here, connect_grabber stops it, turns on buffering, reads the
    // frame format and runs it again.
    connect_grabber();
}
