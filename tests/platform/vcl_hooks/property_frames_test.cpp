// The capture filters' property frames, opened as the capture library opens them and used from inside
// their modal loop.

#include "tests/platform/vcl/window_fixture.h"

#include "platform/com/property_frame.h"
#include "platform/com/task_memory.h"
#include "platform/dshow/deinterlace.h"
#include "platform/dshow/guids.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl_hooks/property_frames.h"
#include "tests/platform/vcl/window_testing.h"

#include <cstdlib>
#include <filesystem>

using namespace vcl_test;

namespace {

// Finds a component the form owns by name; it returns null when the name is missing or the type
// differs.
template <class T> T* named(TCustomForm* form, const char* name) {
    return dynamic_cast<T*>(form->FindComponent(name));
}

// Waits until the frame is visible before grabbing it; a failed ASSERT here returns only from this
// helper, not from the test.
void save_gallery_picture(TCustomForm* form, const char* file) {
    ASSERT_TRUE(wait_for([&] { return form->widget()->isVisible(); }));
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / file;
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(vcl::testing::save_picture(form, out.string()));
}

// Shows the filter's pages as the capture library does; act runs inside the frame. True when act
// closed it (a frame left open is closed, so a failure cannot hang the test).
bool show_pages(IBaseFilter* filter, const char16_t* caption, const std::function<void(TCustomForm*)>& act) {
    // Gets the filter's page CLSIDs through ISpecifyPropertyPages and releases that interface
    // right away. It then opens a frame over this one filter with those pages; the hook records
    // whether act closed the frame and cancels it otherwise.
    ISpecifyPropertyPages* specify = nullptr;
    filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
    EXPECT_NE(specify, nullptr);
    if (!specify) return false;
    // Zero-initialised, so the count is 0 and the array null unless GetPages fills them.
    CAUUID pages{};
    specify->GetPages(&pages);
    specify->Release();
    bool closed = false;
    Application->OnModalBegin = [&](TCustomForm* f) {
        act(f);
        closed = f->ModalResult() != mrNone;
        if (!closed) f->SetModalResult(mrCancel);
    };
    IUnknown* object = filter;
    EXPECT_EQ(
        OleCreatePropertyFrame(nullptr, 0, 0, caption, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr),
        S_OK);
    // Cleared once the frame returns, because the hook captures this call's locals.
    Application->OnModalBegin = {};
    // GetPages allocates the CLSID array in task memory and hands it to the caller, so it is freed
    // here.
    CoTaskMemFree(pages.pElems);
    return closed;
}

class PropertyFrames : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::install_property_frames();
        // With list_system_devices(false, false) called before the test device is added, the video
        // input category lists exactly one entry, as the assert checks; TearDown calls it again
        // with true, true.
        tvx::dshow::list_system_devices(false, false);
        device = tvx::dshow::add_test_signal_device(tvx::dshow::TestSignalConfig{});
        auto entries = tvx::dshow::list_category(CLSID_VideoInputDeviceCategory);
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(entries[0].create(&capture), S_OK);
    }
    void TearDown() override {
        if (capture) capture->Release();
        tvx::dshow::remove_test_signal_device(device);
        tvx::dshow::list_system_devices(true, true);
        tvx::com::set_property_frame_handler(nullptr);
    }
    std::shared_ptr<tvx::dshow::TestSignalDevice> device;
    IBaseFilter* capture = nullptr;
};

TEST_F(PropertyFrames, ThePicturePageSetsTheDeviceAsItsBarsMove) {
    int shown = 0;
    // The caption passed to OleCreatePropertyFrame becomes the form's caption.
    EXPECT_TRUE(show_pages(capture, u"*capture_dev", [&](TCustomForm* f) {
        ++shown;
        EXPECT_EQ(f->Caption(), "*capture_dev");
        auto* pages = named<TPageControl>(f, "Pages");
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->PageCount(), 1) << "only the pages the frame knows";
        // Bars are named by property index: the checks below show Picture2 drives hue and Picture0
        // drives brightness. Hue runs from -128 to 127 and starts at 0.
        auto* hue = named<TTrackBar>(f, "Picture2Bar");
        ASSERT_NE(hue, nullptr);
        EXPECT_EQ(hue->Min(), -128);
        EXPECT_EQ(hue->Max(), 127);
        EXPECT_EQ(hue->Position(), 0);
        // Each SetPosition reaches the device at once, with no OK needed, and the value label
        // follows.
        hue->SetPosition(40);
        EXPECT_EQ(device->picture_value(VideoProcAmp_Hue), 40);
        EXPECT_EQ(named<TLabel>(f, "Picture2Value")->Caption(), "40");
        auto* brightness = named<TTrackBar>(f, "Picture0Bar");
        ASSERT_NE(brightness, nullptr);
        brightness->SetPosition(200);
        EXPECT_EQ(device->picture_value(VideoProcAmp_Brightness), 200);
        save_gallery_picture(f, "property_frame_picture.png");
        // Close ends the frame with a modal result, so show_pages returns true.
        vcl::testing::click(named<TButton>(f, "CloseButton"), 10, 10);
    }));
    EXPECT_EQ(shown, 1);
}

TEST_F(PropertyFrames, TheDeinterlacePageSetsTheMethodAndFieldOrder) {
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(tvx::dshow::create_legacy_filter(u"Deinterlace Filter", &filter), S_OK);
    EXPECT_TRUE(show_pages(filter, u"*Deinterlace", [&](TCustomForm* f) {
        auto* method = named<TComboBox>(f, "Method");
        auto* field = named<TComboBox>(f, "FieldOrder");
        ASSERT_NE(method, nullptr);
        ASSERT_NE(field, nullptr);
        // The combo box starts at the filter's current method, and Bob then replaces it.
        EXPECT_EQ(method->ItemIndex(), Deinterlace_Blend) << "the filter's own method";
        method->SetItemIndex(Deinterlace_Bob);
        method->OnChange(method); // as the user's choice fires it
        field->SetItemIndex(1);
        field->OnChange(field);
        save_gallery_picture(f, "property_frame_deinterlace.png");
        // Escape ends the frame, yet the checks below find Bob and field order 1 in the filter, so
        // choices take effect as they are made, not when the frame closes.
        vcl::testing::key(f, VK_ESCAPE);
    }));
    IDeinterlaceControl* control = nullptr;
    filter->QueryInterface(IID_IDeinterlaceControl, reinterpret_cast<void**>(&control));
    ASSERT_NE(control, nullptr);
    LONG method = -1, order = -1;
    control->get_Method(&method);
    control->get_FieldOrder(&order);
    EXPECT_EQ(method, Deinterlace_Bob);
    EXPECT_EQ(order, 1);
    control->Release();
    filter->Release();
}

// The hook counts shows and cancels at once, so a frame shown by mistake cannot hang the test. A
// known filter whose only page CLSID has no page here is never shown, and OleCreatePropertyFrame
// still returns S_OK.
TEST_F(PropertyFrames, AFrameWithoutKnownPagesIsNotShown) {
    int shown = 0;
    Application->OnModalBegin = [&](TCustomForm* f) {
        ++shown;
        f->SetModalResult(mrCancel);
    };
    const CLSID unknown_page = CLSID_VideoStreamConfigPropertyPage;
    IUnknown* object = capture;
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"x", 1, &object, 1, const_cast<CLSID*>(&unknown_page), 0,
                                     0, nullptr),
              S_OK);
    Application->OnModalBegin = {};
    EXPECT_EQ(shown, 0);
}

} // namespace
