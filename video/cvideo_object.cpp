// The capture object's lifecycle, its graph, device lookup and the filters of the graph.

#include "platform/win32/ticks.h"
#include "video/com_util.h"
#include "video/cvideo.h"
#include "video/log.h"
#include "video/narrow_text.h"

#include <string>

using kolbrin::log_message;
using kolbrin::log_raw;
using kolbrin::safe_release;

namespace {

// The upper limit that uninit waits for a frame copy on another thread to finish.
constexpr ULONGLONG copy_wait_ms = 5000;

std::string narrow(const WCHAR* text) {
    return kolbrin::narrow_of(text);
}

// "any" for a null name.
std::string name_or_any(const WCHAR* name) {
    // Used only in log lines.
    return name ? narrow(name) : std::string("any");
}

// Parses "N:friendly": the start index (-1 without a prefix) and the text to compare.
void parse_device_name(const WCHAR* name, long& index, const WCHAR*& compare) {
    index = -1;
    compare = name;
    if (!name) return;
    const WCHAR* p = name;
    long number = 0;
    // Reads leading digits. For example, "12:Cam" gives index 12 and compares "Cam". "Cam" or
    // "12Cam" has no colon, so the index is -1 and the whole name is compared.
    while (*p >= u'0' && *p <= u'9') {
        // A number too long to count devices by can only skip them all.
        if (number < 1000000) number = number * 10 + (*p - u'0');
        ++p;
    }
    if (*p == u':') {
        index = number;
        compare = p + 1;
    }
}

// An exact, case-sensitive comparison; both pointers must be non-null.
bool same_text(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

const char* line_of_dashes = "------------------------------------";

} // namespace

CVIDEO* CVIDEO::create() {
    return new CVIDEO();
}

void CVIDEO::release() {
    delete this;
}

// Pairs with create, so new and delete both run in this code.
void CVIDEO::release(CVIDEO* object) {
    delete object;
}

CVIDEO::CVIDEO() {
    log_message("cvideo class created");
}

// uninit tears the graph down first. The clears and releases after it drop the cached lists,
// devname, the grabber's media type and the interface fields.
CVIDEO::~CVIDEO() {
    uninit();
    log_message("cvideo class destroyed");
    devices.clear();
    openFilterNames.clear();
    videoParams.inputs.clear();
    SysFreeString(devname);
    devname = nullptr;
    FreeMediaType(grabberType);
    safe_release(pCapture);
    safe_release(pOverlay);
    safe_release(pSmartTee);
    safe_release(pAviDecompressor);
    safe_release(pNullRenderer);
    safe_release(pDeinterlace);
    safe_release(pSampleGrabber);
    safe_release(pVideoWindow);
    safe_release(pCrossbar);
    safe_release(pGrabber);
    safe_release(pMediaControl);
    safe_release(pBuilder);
    safe_release(pGraph);
}

void CVIDEO::AttachWindow(void* window) {
    // Only stored; the window is not attached to anything here.
    hParentWnd = static_cast<HWND>(window);
}

void CVIDEO::init() {
    // Tears down any previous graph, so each open starts from fresh builder and graph objects.
    uninit();
    safe_release(pBuilder);
    safe_release(pGraph);
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                     reinterpret_cast<void**>(&pBuilder));
    if (!pBuilder) {
        log_message("create ICaptureGraphBuilder2 failed");
        return;
    }
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&pGraph));
    if (!pGraph) {
        log_message("create IGraphBuilder failed");
        return;
    }
    lastResult = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pMediaControl));
    // On any failure initialized stays false, because uninit has cleared it, and open gives up.
    if (FAILED(lastResult)) {
        log_message("query interface IMediaControl", get_error());
        return;
    }
    initialized = true;
    opened = false;
    busy = false;
    openFilterNames.clear();
    log_message("initialization... ok");
}

// Logs the reference count that remains once this object lets go. With a count of 3, AddRef makes
// 4, Release returns 3, and 3 - 1 = 2 is logged before safe_release drops the field's own
// reference. The number also lands in lastResult.
void CVIDEO::release_counted(IUnknown*& field, const char* literal) {
    if (!field) return;
    field->AddRef();
    long remaining = long(field->Release()) - 1;
    lastResult = HRESULT(remaining);
    safe_release(field);
    log_message((std::string(literal) + std::to_string(remaining)).c_str());
}

void CVIDEO::uninit() {
    // A frame copy in progress on another thread finishes first; it takes no window messages on
    // this platform, so waiting is enough. The flag is cleared however a copy ends, a forced end of
    // its thread included; should it stay set past copy_wait_ms all the same, that is logged and not
    // waited for longer.
    const ULONGLONG waited_since = GetTickCount64();
    // Polls every millisecond while busy is set, for at most copy_wait_ms.
    while (busy && GetTickCount64() - waited_since < copy_wait_ms)
        Sleep(1);
    if (busy)
        log_message(("a frame copy has not ended after " + std::to_string(copy_wait_ms) +
                     " ms; the graph is torn down all the same")
                        .c_str());
    // Everything after this holds the same lock as the frame copies, so no copy can start while
    // the graph is torn down.
    kolbrin::ccautolock_t guard(lock);
    // Logs the graph tree one last time while the device is still in it.
    if (pCapture) BuildGraph();
    // Cleared first, so a frame call that gets the lock later finds no format and returns.
    pVih = nullptr;
    log_message("objects utilization");
    stop_and_wait();
    // A run that failed leaves the graph stopped, which stop_and_wait takes as nothing to do.
    running = false;
    opened = false;
    initialized = false;
    if (pMediaControl) pMediaControl->StopWhenReady();
    if (pVideoWindow) {
        pVideoWindow->put_Visible(OAFALSE);
        pVideoWindow->put_Owner(0);
    }
    // Each owned filter is removed from the graph before its reference is dropped, while pGraph
    // still exists.
    for (IBaseFilter** slot :
         {&pAviDecompressor, &pOverlay, &pNullRenderer, &pSampleGrabber, &pSmartTee, &pDeinterlace}) {
        remove_filter(*slot);
        safe_release(*slot);
    }
    DisconnectFilters(true);
    FreeMediaType(grabberType);
    struct counted {
        IUnknown** field;
        const char* literal;
    } fields[] = {
        {reinterpret_cast<IUnknown**>(&pVideoWindow), "destroy pVideoWindow: refs="},
        {reinterpret_cast<IUnknown**>(&pCrossbar), "destroy pCrossbar: refs="},
        {reinterpret_cast<IUnknown**>(&pGrabber), "destroy pGrabber: refs="},
        {reinterpret_cast<IUnknown**>(&pMediaControl), "destroy pMediaControl: refs="},
        {reinterpret_cast<IUnknown**>(&pBuilder), "destroy pBuilder: refs="},
        {reinterpret_cast<IUnknown**>(&pGraph), "destroy pGraph: refs="},
    };
    // The graph interfaces go in this order, with pGraph last, and each one's remaining count is
    // logged.
    for (const counted& f : fields)
        release_counted(*f.field, f.literal);
    // Another object's device, opened meanwhile on another thread, keeps its count.
    kolbrin::clear_log_refs_filter(pCapture);
    safe_release(pCapture);
}

// Any earlier device and graph are torn down by init. A device needs a crossbar upstream, or the
// open fails. opened is set only after the filters are built, the size is applied and the device
// info is read.
bool CVIDEO::open(const WCHAR* name) {
    log_message(("connecting to '" + name_or_any(name) + "' device").c_str());
    init();
    if (!initialized) return false;
    safe_release(pCapture);
    // A null name takes the first video input device whose properties can be read; "N:friendly"
    // starts the search at the Nth device.
    find_filter(pCapture, CLSID_VideoInputDeviceCategory, name, devname);
    if (!pCapture) {
        log_message("connecting is failed");
        return false;
    }
    kolbrin::set_log_refs_filter(pCapture);
    deviceLostLogged = false;
    pGraph->AddFilter(pCapture, u"*capture_dev");
    lastResult = pBuilder->SetFiltergraph(pGraph);
    if (FAILED(lastResult)) {
        log_message("connect filtergraph to capturegraph", get_error());
        return false;
    }
    lastResult = pBuilder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, pCapture, IID_IAMCrossbar,
                                         reinterpret_cast<void**>(&pCrossbar));
    if (FAILED(lastResult) || !pCrossbar) {
        // A call that succeeds without returning an interface is turned into an error, so that
        // get_error has a real text to log.
        if (SUCCEEDED(lastResult)) lastResult = E_NOINTERFACE;
        log_message("query interface IAMCrossbar", get_error());
        return false;
    }
    // The names listed here go into openFilterNames before BuildFilters adds the library's own
    // filters.
    BuildGraph();
    MarkMyFiltersInGraph();
    BuildFilters();
    set_videosize(width, height);
    log_message(("successfull connected to '" + narrow(devname) + "' ").c_str());
    setDeviceInfo();
    opened = true;
    return true;
}

// Walks one device category for a filter whose friendly name matches. On a match, slot gets the
// bound filter and found gets the name. The search ends at the first match even when binding
// fails. In that case the result is false and "object not found" is not logged.
bool CVIDEO::find_filter(IBaseFilter*& slot, const GUID& category, const WCHAR* name, BSTR& found) {
    log_message(("open '" + name_or_any(name) + "'").c_str());
    ICreateDevEnum* system_enum = nullptr;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                     reinterpret_cast<void**>(&system_enum));
    if (!system_enum) {
        log_message("create ICreateDevEnum... failed");
        return false;
    }
    IEnumMoniker* monikers = nullptr;
    system_enum->CreateClassEnumerator(category, &monikers, 0);
    system_enum->Release();
    if (!monikers) {
        log_message("create IEnumMoniker... failed");
        return false;
    }
    long index;
    const WCHAR* compare;
    parse_device_name(name, index, compare);
    IMoniker* moniker = nullptr;
    bool result = false;
    bool done = false;
    while (!done && monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
        // Skips the first N-1 monikers, since N counts from 1. For "2:Cam", the first moniker goes
        // 2→1 and is skipped, and the second goes to 0 and is compared. The index then keeps
        // falling, so later monikers are compared too. Without a prefix the index starts at -1, so
        // every moniker is compared.
        --index;
        if (index > 0) {
            safe_release(moniker);
            continue;
        }
        IPropertyBag* bag = nullptr;
        lastResult =
            moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
        VARIANT friendly;
        VariantInit(&friendly);
        bool read = false;
        if (SUCCEEDED(lastResult) && bag) {
            lastResult = bag->Read(u"FriendlyName", &friendly, nullptr);
            read = SUCCEEDED(lastResult) && friendly.vt == VT_BSTR;
        }
        safe_release(bag);
        const WCHAR* friendly_name = read && friendly.bstrVal ? friendly.bstrVal : u"";
        // A moniker whose name cannot be read never matches, not even a null search name.
        if (read && (!name || same_text(compare, friendly_name))) {
            SysFreeString(found);
            // The requested name, "N:" prefix included, is stored rather than the friendly one.
            // FillDeviceList finds the open device by comparing devname with its "N:friendly"
            // entries.
            found = SysAllocString(name ? name : friendly_name);
            safe_release(slot);
            lastResult =
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&slot));
            if (FAILED(lastResult) || !slot) {
                if (SUCCEEDED(lastResult)) lastResult = E_NOINTERFACE;
                log_message("bind to object", get_error());
            } else {
                result = true;
            }
            done = true;
        }
        VariantClear(&friendly);
        safe_release(moniker);
    }
    monikers->Release();
    if (!done) log_message("object not found");
    return result;
}

void CVIDEO::add_filter(IBaseFilter*& slot, const WCHAR* friendly_name, const WCHAR* graph_name) {
    if (!pGraph) {
        log_message("add_filter() failed: pGraph not initialized",
                    lastResult == 0 ? kolbrin::detail_ok : get_error());
        return;
    }
    const WCHAR* used = graph_name ? graph_name : friendly_name;
    // A filter already held is reused. Its pins are disconnected, and it is added again only when
    // the graph has no filter under that name.
    if (slot) {
        disconnect_filter_pins(slot);
        IBaseFilter* present = nullptr;
        pGraph->FindFilterByName(used, &present);
        if (present)
            present->Release();
        else
            pGraph->AddFilter(slot, used);
        return;
    }
    BSTR scratch = nullptr;
    // Looks the filter up by friendly name among the legacy filters; the matched name is not
    // needed.
    find_filter(slot, CLSID_LegacyAmFilterCategory, friendly_name, scratch);
    SysFreeString(scratch);
    if (slot) {
        lastResult = pGraph->AddFilter(slot, used);
        if (FAILED(lastResult)) log_message(" + attach to graph", get_error());
    }
}

// Stops the filter and reads its name for the log before removing it. The slot keeps its
// reference, which the caller releases.
void CVIDEO::remove_filter(IBaseFilter*& slot) {
    if (!slot || !pGraph) return;
    slot->Stop();
    FILTER_INFO info{};
    slot->QueryFilterInfo(&info);
    safe_release(info.pGraph);
    lastResult = pGraph->RemoveFilter(slot);
    log_message(("remove from graph: " + narrow(info.achName)).c_str(),
                SUCCEEDED(lastResult) ? kolbrin::detail_ok : get_error());
}

void CVIDEO::disconnect_filter_pins(IBaseFilter* filter) {
    if (!filter) return;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return;
    pins->Reset();
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
        IPin* peer = nullptr;
        // Both ends are disconnected, since a pin's Disconnect affects only that pin.
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            peer->Disconnect();
            pin->Disconnect();
            peer->Release();
        }
        safe_release(pin);
    }
    pins->Release();
}

namespace {

// Writes the graph's filter names as raw lines; with names, also appends them there.
void list_filters(IGraphBuilder* graph, kolbrin::TArray<kolbrin::UString>* names) {
    // Every filter's name goes to the log between two dashed lines. Each FILTER_INFO graph
    // reference is released.
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters)) || !filters) return;
    log_raw("filterlist");
    log_raw(line_of_dashes);
    filters->Reset();
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK && filter) {
        FILTER_INFO info{};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            log_raw(narrow(info.achName).c_str());
            if (names) names->add(kolbrin::UString(info.achName));
            safe_release(info.pGraph);
        }
        safe_release(filter);
    }
    filters->Release();
    log_raw(line_of_dashes);
}

} // namespace

void CVIDEO::MarkMyFiltersInGraph() {
    // Appends to openFilterNames without clearing it; init clears it.
    if (pGraph) list_filters(pGraph, &openFilterNames);
}

void CVIDEO::CurrentFilterListInGraph() {
    if (pGraph) list_filters(pGraph, nullptr);
}

WCHAR* CVIDEO::get_devname() {
    // The object keeps ownership; the string changes on the next successful device lookup.
    return devname;
}

// The returned list is the object's own member and is rebuilt by each call. On failure it stays
// empty with ready false, and null is returned.
kolbrin::TArray<kolbrin::Variant>* CVIDEO::Enum_CaptureDevices() {
    log_message("enumerate videocapture devices");
    devices.ready = false;
    devices.clear();
    ICreateDevEnum* system_enum = nullptr;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                     reinterpret_cast<void**>(&system_enum));
    if (!system_enum) {
        log_message("create ICreateDevEnum is failed");
        return nullptr;
    }
    IEnumMoniker* monikers = nullptr;
    system_enum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    system_enum->Release();
    if (!monikers) {
        log_message("create IEnumMoniker is failed");
        return nullptr;
    }
    // Entries are numbered by their position among all monikers, which is how open() counts
    // them, so a device whose properties cannot be read shifts no later entry.
    int position = 0;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
        // Counted before the property read, so an unreadable device uses up its number. The first
        // device is "1:", which open's prefix counts the same way.
        ++position;
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(
                moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
            bag) {
            VARIANT friendly;
            VariantInit(&friendly);
            bag->Read(u"FriendlyName", &friendly, nullptr);
            std::u16string entry;
            // The position's ASCII digits, widened one by one.
            for (char c : std::to_string(position))
                entry += char16_t(c);
            entry += u':';
            // A device without a readable name still gets an entry such as "3:".
            if (friendly.vt == VT_BSTR && friendly.bstrVal) entry += friendly.bstrVal;
            devices.add(entry);
            VariantClear(&friendly);
            bag->Release();
        }
        safe_release(moniker);
    }
    monikers->Release();
    devices.ready = true;
    return &devices;
}

bool CVIDEO::isactive() {
    return running;
}

bool CVIDEO::isopened() {
    return opened;
}

bool CVIDEO::isvideosignal() {
    // False while the graph is not running.
    if (!running) return false;
    if (pCapture) {
        IAMAnalogVideoDecoder* decoder = nullptr;
        pCapture->QueryInterface(IID_IAMAnalogVideoDecoder, reinterpret_cast<void**>(&decoder));
        if (!decoder) return false;
        // VCR locking is switched off before the lock state is read. Only a reported lock of 1
        // counts as a signal, and a device without an analog decoder reports none.
        decoder->put_VCRHorizontalLocking(0);
        LONG locked = 0;
        HRESULT hr = decoder->get_HorizontalLocked(&locked);
        decoder->Release();
        return SUCCEEDED(hr) && locked == 1;
    }
    if (!pMediaControl) return false;
    OAFilterState state = State_Stopped;
    // Waits at most 1 ms. A transition still in progress does not return S_OK, so it counts as no
    // signal.
    lastResult = pMediaControl->GetState(1, &state);
    return lastResult == S_OK && state == State_Running;
}
