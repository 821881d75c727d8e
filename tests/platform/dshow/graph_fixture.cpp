/*
 * Finds platform filters and capture devices by friendly name through the system device
 * enumerator, and builds the capture library's graph for the CaptureGraph fixture. build registers
 * a test-signal device, creates the filter graph and capture builder, binds the device by its
 * name, finds a crossbar upstream when the config asks for one, and connects capture to Smart Tee
 * to SampleGrabber to Null Renderer. TearDown stops the graph and drops every interface before it
 * checks that the device has no live filter left and unregisters it. SetUp and TearDown bracket
 * each test with list_system_devices calls.
 */
#include "graph_fixture.h"

#include <chrono>
#include <thread>

namespace tvx::dshow::testing {

namespace {

// The category's first entry whose friendly name is name, or null.
Ptr<IMoniker> moniker_named(REFCLSID category, const std::u16string& name) {
    Ptr<ICreateDevEnum> e;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                               reinterpret_cast<void**>(e.put())),
              S_OK);
    Ptr<IEnumMoniker> list;
    // Any answer but S_OK, including S_FALSE for a category with no entries, means no moniker.
    if (e->CreateClassEnumerator(category, list.put(), 0) != S_OK) return nullptr;
    Ptr<IMoniker> m;
    while (list->Next(1, m.put(), nullptr) == S_OK) {
        Ptr<IPropertyBag> bag;
        m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.put()));
        VARIANT v;
        VariantInit(&v);
        bag->Read(u"FriendlyName", &v, nullptr);
        // Only a BSTR name can match, compared case by case in its characters, so a missing or
        // non-string FriendlyName never matches.
        bool same = v.vt == VT_BSTR && name == v.bstrVal;
        // Cleared before returning so the BSTR is freed on the match path as well as the miss.
        VariantClear(&v);
        // The first match wins; later entries with the same name are never looked at.
        if (same) return m;
    }
    return nullptr;
}

} // namespace

Ptr<IBaseFilter> legacy_filter(const std::u16string& name) {
    Ptr<IMoniker> m = moniker_named(CLSID_LegacyAmFilterCategory, name);
    if (!m) return nullptr;
    Ptr<IBaseFilter> f;
    // The bind's HRESULT is not kept here; bind_device is the variant that reports it.
    m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.put()));
    return f;
}

Ptr<IBaseFilter> bind_device(const std::u16string& name, HRESULT* result) {
    Ptr<IMoniker> m = moniker_named(CLSID_VideoInputDeviceCategory, name);
    if (!m) {
        if (result) *result = VFW_E_NOT_FOUND;
        return nullptr;
    }
    Ptr<IBaseFilter> f;
    HRESULT hr = m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.put()));
    if (result) *result = hr;
    return f;
}

Ptr<IPin> pin(IBaseFilter* f, const std::u16string& name) {
    Ptr<IPin> p;
    if (f) f->FindPin(name.c_str(), p.put());
    return p;
}

std::vector<std::u16string> filter_names(IFilterGraph* g) {
    std::vector<std::u16string> names;
    Ptr<IEnumFilters> e;
    g->EnumFilters(e.put());
    Ptr<IBaseFilter> f;
    while (e->Next(1, f.put(), nullptr) == S_OK) {
        FILTER_INFO info;
        f->QueryFilterInfo(&info);
        // QueryFilterInfo adds a reference to the graph it returns; releasing it here keeps the
        // graph's count unchanged by the enumeration.
        if (info.pGraph) info.pGraph->Release();
        // Names come in the graph's enumeration order, which the tests compare as insertion order.
        names.emplace_back(info.achName);
    }
    return names;
}

std::vector<std::u16string> friendly_names(REFCLSID category) {
    std::vector<std::u16string> names;
    for (const DeviceEntry& e : list_category(category))
        names.push_back(e.friendly_name);
    return names;
}

// Release answers the count after it, which is the count before the AddRef, e.g. a filter held
// only by the caller's Ptr gives 1.
ULONG refs(IUnknown* u) {
    u->AddRef();
    return u->Release();
}

void CaptureGraph::SetUp() {
    list_system_devices(false, false);
}

void CaptureGraph::TearDown() {
    // Stopped first so no frames flow while the interfaces below are dropped.
    if (control) control->Stop();
    // The graph's users go before the graph itself; once all are gone the device filter should
    // have no holder left for the live_filters check.
    grabber = nullptr;
    crossbar = nullptr;
    control = nullptr;
    builder = nullptr;
    graph = nullptr;
    capture = tee = grabber_filter = null_renderer = nullptr;
    if (device) {
        EXPECT_EQ(device->live_filters(), 0) << "a capture filter was leaked";
        remove_test_signal_device(device);
    }
    list_system_devices(true, true);
}

bool CaptureGraph::build(const TestSignalConfig& config) {
    // Registered before binding so bind_device can find it by config.name.
    device = add_test_signal_device(config);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.put())),
              S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(builder.put())),
              S_OK);
    // A failed creation leaves graph null and this null too; all are checked together below.
    control = graph.as<IMediaControl>();
    capture = bind_device(config.name);
    if (!graph || !builder || !control || !capture) {
        ADD_FAILURE() << "no graph or device";
        return false;
    }
    EXPECT_EQ(graph->AddFilter(capture.get(), u"*capture_dev"), S_OK);
    EXPECT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
    if (config.crossbar) {
        // Walks upstream from the capture filter's pins, the way the capture library finds a tuner
        // card's crossbar.
        EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, capture.get(), IID_IAMCrossbar,
                                         reinterpret_cast<void**>(crossbar.put())),
                  S_OK);
    }
    tee = legacy_filter(u"Smart Tee");
    grabber_filter = legacy_filter(u"SampleGrabber");
    null_renderer = legacy_filter(u"Null Renderer");
    EXPECT_EQ(graph->AddFilter(tee.get(), u"*smart_tee"), S_OK);
    EXPECT_EQ(graph->AddFilter(grabber_filter.get(), u"*samplegrabber"), S_OK);
    EXPECT_EQ(graph->AddFilter(null_renderer.get(), u"*null_renderer"), S_OK);
    // All three connections are tried before any is checked, so one failure still lets the others
    // be reported.
    HRESULT a = graph->Connect(pin(capture.get(), u"Capture").get(), pin(tee.get(), u"Input").get());
    HRESULT b = graph->Connect(pin(tee.get(), u"Capture").get(), pin(grabber_filter.get(), u"Input").get());
    HRESULT c =
        graph->Connect(pin(grabber_filter.get(), u"Output").get(), pin(null_renderer.get(), u"In").get());
    EXPECT_EQ(a, S_OK);
    EXPECT_EQ(b, S_OK);
    EXPECT_EQ(c, S_OK);
    grabber = grabber_filter.as<ISampleGrabber>();
    if (!grabber) return false;
    // Continuous mode with sample buffering, so frames keep flowing and the last one stays
    // readable.
    grabber->SetOneShot(FALSE);
    grabber->SetBufferSamples(TRUE);
    // The grabber is set up even when a connection failed; the answer is then false.
    return a == S_OK && b == S_OK && c == S_OK;
}

bool CaptureGraph::wait_frames(long count) {
    // The target is taken from the count now, e.g. 10 frames delivered and count 3 waits for 13.
    const long target = device->frames_delivered() + count;
    return tvx::test::wait_for([&] { return device->frames_delivered() >= target; });
}

} // namespace tvx::dshow::testing
