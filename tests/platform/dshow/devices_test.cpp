/*
 * Tests the system device enumerator: empty categories, the order of video inputs with the
 * test-signal device last, the legacy filter category and replacements registered into it, binding
 * devices that fail or vanish, and the capture graph builder adding a device's crossbar upstream.
 * The Devices fixture calls list_system_devices(false, false) before each test, adds fake devices
 * through add, and in TearDown removes them before calling list_system_devices(true, true).
 * enumerate wraps CreateClassEnumerator and hands back the HRESULT, because an empty category
 * returns S_FALSE with no enumerator.
 */
#include "graph_fixture.h"

namespace tvx::dshow::testing {
namespace {

class Devices : public ::testing::Test {
protected:
    void SetUp() override { list_system_devices(false, false); }
    // Every device a test added is removed here, so none is left for the next test.
    void TearDown() override {
        for (auto& d : added)
            remove_test_signal_device(d);
        list_system_devices(true, true);
    }
    // Keeps each device in added for TearDown and returns it for tests that act on it later, such
    // as vanish.
    std::shared_ptr<TestSignalDevice> add(const std::u16string& name, bool bind_fails = false) {
        TestSignalConfig c;
        c.name = name;
        c.bind_fails = bind_fails;
        added.push_back(add_test_signal_device(c));
        return added.back();
    }
    std::vector<std::shared_ptr<TestSignalDevice>> added;
};

// The enumerator object is not checked. For an empty category list stays null and hr is S_FALSE.
Ptr<IEnumMoniker> enumerate(REFCLSID category, HRESULT* hr) {
    Ptr<ICreateDevEnum> e;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                     reinterpret_cast<void**>(e.put()));
    Ptr<IEnumMoniker> list;
    *hr = e->CreateClassEnumerator(category, list.put(), 0);
    return list;
}

// Both a real category with no devices and GUID_NULL give S_FALSE and no enumerator.
TEST_F(Devices, AnEmptyCategoryGivesSFalseAndNoEnumerator) {
    HRESULT hr;
    EXPECT_FALSE(enumerate(CLSID_VideoInputDeviceCategory, &hr));
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_FALSE(enumerate(GUID_NULL, &hr));
    EXPECT_EQ(hr, S_FALSE);
}

// Two devices with the same name are both listed, in registration order. After
// list_system_devices(false, true) the test-signal device follows them, giving 4 entries.
TEST_F(Devices, VideoInputsKeepRegistrationOrderWithTheTestSignalDeviceLast) {
    add(u"USB Video");
    add(u"USB Video");
    add(u"Card");
    list_system_devices(false, true);
    EXPECT_EQ(friendly_names(CLSID_VideoInputDeviceCategory),
              (std::vector<std::u16string>{u"USB Video", u"USB Video", u"Card", u"Tarvex test signal"}));
    HRESULT hr;
    auto list = enumerate(CLSID_VideoInputDeviceCategory, &hr);
    ASSERT_EQ(hr, S_OK);
    IMoniker* m[4] = {};
    ULONG got = 0;
    // Asking for 4 monikers returns all 4 with S_OK, and m[3] is the test-signal device.
    EXPECT_EQ(list->Next(4, m, &got), S_OK);
    EXPECT_EQ(got, 4u);
    Ptr<IPropertyBag> bag;
    ASSERT_EQ(m[3]->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.put())),
              S_OK);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Tarvex test signal");
    // An unknown property name fails with E_INVALIDARG, and v reads VT_EMPTY afterwards.
    EXPECT_EQ(bag->Read(u"Nonsense", &v, nullptr), E_INVALIDARG);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Each moniker from Next carries a reference that the caller releases.
    for (IMoniker* x : m)
        x->Release();
    // The enumerator is exhausted, so Next gives S_FALSE and sets got to 0.
    EXPECT_EQ(list->Next(1, m, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
}

// A registration under a platform filter's name takes its place. legacy_filter then calls the
// factory once and gets a Null Renderer. After unregister_filter the name still resolves, but the
// factory is not called again, so made stays 1.
TEST_F(Devices, TheLegacyCategoryListsThePlatformFiltersAndTakesReplacements) {
    auto names = friendly_names(CLSID_LegacyAmFilterCategory);
    for (const char16_t* n : {u"Smart Tee", u"SampleGrabber", u"Null Renderer", u"Overlay Mixer",
                              u"AVI Decompressor", u"Video Renderer", u"Deinterlace Filter"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end());
    int made = 0;
    register_filter({u"Deinterlace Filter", u"", CLSID_DeinterlaceFilter, [&](IBaseFilter** f) {
                         ++made;
                         return CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(f));
                     }});
    auto f = legacy_filter(u"Deinterlace Filter");
    EXPECT_EQ(made, 1);
    unregister_filter(u"Deinterlace Filter");
    f = legacy_filter(u"Deinterlace Filter");
    EXPECT_TRUE(f);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(legacy_filter(u"No Such Filter"));
}

// A device with bind_fails set refuses with VFW_E_NO_CAPTURE_HARDWARE. Gone binds until vanish and
// then gives the same error. The filter bound at the first call was a temporary, so no filters
// stay live.
TEST_F(Devices, ADeviceThatCannotBeOpenedOrIsGoneFailsToBind) {
    add(u"Broken", true);
    auto gone = add(u"Gone");
    HRESULT hr = S_OK;
    EXPECT_FALSE(bind_device(u"Broken", &hr));
    EXPECT_EQ(hr, VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_TRUE(bind_device(u"Gone", &hr));
    EXPECT_EQ(hr, S_OK);
    gone->vanish();
    EXPECT_FALSE(bind_device(u"Gone", &hr));
    EXPECT_EQ(hr, VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(gone->live_filters(), 0);
}

// Card has a crossbar and Webcam has none. For Card, FindInterface with LOOK_UPSTREAM_ONLY adds a
// filter named after the device plus " Crossbar" and connects it to the device's Analog Video In
// pin. A second lookup finds that filter instead of adding another.
TEST_F(Devices, TheCrossbarIsAddedUpstreamByTheBuilderAndADeviceWithoutOneHasNone) {
    add(u"Card");
    TestSignalConfig c;
    c.name = u"Webcam";
    c.crossbar = false;
    added.push_back(add_test_signal_device(c));
    for (bool with : {true, false}) {
        Ptr<IGraphBuilder> g;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                         reinterpret_cast<void**>(g.put()));
        Ptr<ICaptureGraphBuilder2> b;
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                         reinterpret_cast<void**>(b.put()));
        auto dev = bind_device(with ? u"Card" : u"Webcam");
        // filter_names reports this name first, followed by the crossbar that the builder adds.
        g->AddFilter(dev.get(), u"*capture_dev");
        b->SetFiltergraph(g.get());
        Ptr<IAMCrossbar> xbar;
        HRESULT hr = b->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, dev.get(), IID_IAMCrossbar,
                                      reinterpret_cast<void**>(xbar.put()));
        if (!with) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_FALSE(xbar);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(filter_names(g.get()), (std::vector<std::u16string>{u"*capture_dev", u"Card Crossbar"}));
        // Found again without adding a second one.
        Ptr<IAMCrossbar> again;
        EXPECT_EQ(b->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, dev.get(), IID_IAMCrossbar,
                                   reinterpret_cast<void**>(again.put())),
                  S_OK);
        EXPECT_EQ(filter_names(g.get()).size(), 2u);
        Ptr<IPin> up;
        EXPECT_EQ(pin(dev.get(), u"Analog Video In")->ConnectedTo(up.put()), S_OK);
        // The stream configuration of the capture pin; none on a category the device lacks.
        Ptr<IAMStreamConfig> config;
        EXPECT_EQ(b->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, dev.get(), IID_IAMStreamConfig,
                                   reinterpret_cast<void**>(config.put())),
                  S_OK);
        // The device has no VBI pin, so that category yields no crossbar.
        EXPECT_EQ(b->FindInterface(&PIN_CATEGORY_VBI, nullptr, dev.get(), IID_IAMCrossbar,
                                   reinterpret_cast<void**>(again.put())),
                  E_NOINTERFACE);
    }
}

} // namespace
} // namespace tvx::dshow::testing
