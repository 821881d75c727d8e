// The Motion JPEG codec's quality dialog, reached through the compression manager's configure message
// and driven from inside its modal loop as a user would.

#include "tests/platform/vcl/window_fixture.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl_hooks/codec_dialogs.h"
#include "platform/vfw/codec_dialog.h"
#include "platform/vfw/codec_mjpg.h"
#include "platform/vfw/icm.h"
#include "platform/vfw/mjpg_settings.h"
#include "tests/platform/vcl/window_testing.h"
#include "tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace vcl_test;

namespace {

// Finds a component the form owns by name; it returns null when the name is missing or the type
// differs.
template <class T> T* named(TCustomForm* form, const char* name) {
    return dynamic_cast<T*>(form->FindComponent(name));
}

class CodecDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the configuration home at a fresh temp folder, so whatever the codec keeps there
        // starts empty in each test.
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        vcl::install_codec_dialogs();
        hic = ICOpen(ICTYPE_VIDEO, tvx::vfw::FOURCC_MJPG, ICMODE_QUERY);
        ASSERT_NE(hic, nullptr);
    }
    void TearDown() override {
        ICClose(hic);
        // The modal hook captured locals of the last configure call, so it is cleared together
        // with the quality dialog.
        Application->OnModalBegin = {};
        tvx::vfw::set_quality_dialog({});
    }

    // ICM_GETSTATE fills the codec's state struct, and only its quality field is read.
    DWORD quality() const {
        tvx::vfw::mjpg_state s{};
        ICSendMessage(hic, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(&s), sizeof(s));
        return s.quality;
    }
    // Shows the dialog through the configure message; `act` runs inside it with the dialog's form.
    // True when `act` ended the dialog; one it leaves open is cancelled, so a failure cannot hang the test.
    bool configure(std::function<void(TCustomForm*)> act) {
        // act runs once the modal loop starts. If the ModalResult is not mrNone afterwards, act
        // ended the dialog; otherwise mrCancel is set so the loop ends and ICSendMessage returns.
        int shown = 0;
        bool ended = false;
        Application->OnModalBegin = [&](TCustomForm* f) {
            ++shown;
            act(f);
            ended = f->ModalResult() != mrNone;
            if (!ended) f->SetModalResult(mrCancel);
        };
        // The configure message returns ICERR_OK whether the dialog was confirmed or cancelled,
        // and the cancel cases below rely on that.
        EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, 0, 0), ICERR_OK);
        EXPECT_EQ(shown, 1);
        return ended;
    }

    tvx::test::temp_folder home;
    HIC hic = nullptr;
};

TEST_F(CodecDialog, ShowsTheCodecAndItsQualityAndKeepsAConfirmedChange) {
    // With ICMF_CONFIGURE_QUERY, ICERR_OK means the codec has a configure dialog; nothing is
    // shown.
    ASSERT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(-1), ICMF_CONFIGURE_QUERY), ICERR_OK);
    ASSERT_EQ(quality(), DWORD(tvx::vfw::mjpg_default_quality));
    EXPECT_TRUE(configure([](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Motion JPEG");
        auto* bar = named<TTrackBar>(f, "QualityBar");
        auto* value = named<TLabel>(f, "QualityValue");
        auto* ok = named<TButton>(f, "OkButton");
        ASSERT_TRUE(bar && value && ok && named<TButton>(f, "CancelButton"));
        EXPECT_EQ(named<TLabel>(f, "QualityLabel")->Caption(), "Quality");
        EXPECT_EQ(bar->Min(), 1);
        EXPECT_EQ(bar->Max(), 100);
        EXPECT_EQ(bar->Position(), tvx::vfw::mjpg_default_quality);
        EXPECT_EQ(value->Caption(), std::to_string(tvx::vfw::mjpg_default_quality));

        // Moving the bar updates the value label at once, before OK is pressed.
        bar->SetPosition(42);
        EXPECT_EQ(value->Caption(), "42");
        ASSERT_TRUE(wait_for([&] { return f->widget()->isVisible(); }));
        const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
        const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "codec_quality_dialog.png";
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(vcl::testing::save_picture(f, out.string()));
        // Clicking OK ends the modal loop, and the quality is stored only then, as the next test
        // shows.
        vcl::testing::click(ok, 10, 10);
    }));
    EXPECT_EQ(quality(), 42u);

    // A second instance opened afterwards reads 42, so the confirmed quality outlives the handle
    // that set it.
    HIC later = ICOpen(ICTYPE_VIDEO, tvx::vfw::FOURCC_MJPG, ICMODE_QUERY);
    tvx::vfw::mjpg_state s{};
    ICSendMessage(later, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(&s), sizeof(s));
    EXPECT_EQ(s.quality, 42u) << "kept for codecs opened later";
    ICClose(later);

    // The reopened dialog starts its bar at the kept value; act leaves the dialog open, so
    // configure cancels it.
    configure([](TCustomForm* f) { EXPECT_EQ(named<TTrackBar>(f, "QualityBar")->Position(), 42); });
}

TEST_F(CodecDialog, EveryWayOfLeavingWithoutOkKeepsTheQuality) {
    const struct {
        const char* how;
        std::function<void(TCustomForm*)> leave;
    } cases[] = {
        {"Cancel", [](TCustomForm* f) { vcl::testing::click(named<TButton>(f, "CancelButton"), 10, 10); }},
        {"Escape", [](TCustomForm* f) { vcl::testing::key(named<TTrackBar>(f, "QualityBar"), VK_ESCAPE); }},
        {"close box", [](TCustomForm* f) { f->Close(); }},
    };
    // Each way out first moves the bar to 7. configure returns true because the dialog ended, yet
    // the quality stays at the default because only OK stores it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_TRUE(configure([&](TCustomForm* f) {
            named<TTrackBar>(f, "QualityBar")->SetPosition(7);
            c.leave(f);
        }));
        EXPECT_EQ(quality(), DWORD(tvx::vfw::mjpg_default_quality));
    }
}

TEST_F(CodecDialog, ReturnConfirmsThroughTheDefaultButton) {
    EXPECT_TRUE(configure([](TCustomForm* f) {
        auto* bar = named<TTrackBar>(f, "QualityBar");
        bar->SetPosition(63);
        // Return sent to the focused track bar confirms through the default OK button, so 63 is
        // stored.
        vcl::testing::key(bar, VK_RETURN);
    }));
    EXPECT_EQ(quality(), 63u);
}

TEST_F(CodecDialog, AskedForOnAnotherThreadItIsShownOnTheWindowThreadOverItsOwner) {
    TForm* owner = new TForm(nullptr);
    owner->SetBounds(100, 80, 600, 400);
    const std::thread::id window_thread = std::this_thread::get_id();
    std::thread::id shown_on;
    TRect placed;
    // The hook records the thread the dialog runs on and where it is placed; it must run on the
    // test thread, which owns the windows.
    Application->OnModalBegin = [&](TCustomForm* f) {
        shown_on = std::this_thread::get_id();
        placed = Rect(f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height());
        named<TTrackBar>(f, "QualityBar")->SetPosition(20);
        vcl::testing::click(named<TButton>(f, "OkButton"), 10, 10);
    };
    std::atomic<bool> done{false};
    LRESULT result = ICERR_ERROR;
    // The configure message comes from another thread with the owner's handle as its parameter,
    // while wait_for keeps the test thread's message loop running so the dialog can be shown
    // there.
    std::thread caller([&] {
        result = ICSendMessage(hic, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(owner->Handle()), 0);
        done = true;
    });
    EXPECT_TRUE(wait_for([&] { return done.load(); }));
    caller.join();
    EXPECT_EQ(result, ICERR_OK);
    EXPECT_EQ(shown_on, window_thread);
    // The owner spans 100 to 700 across and 80 to 480 down, so its centre is (400,280), and the
    // dialog's centre must match.
    EXPECT_EQ((placed.Left + placed.Right) / 2, 400) << "centred over the owner";
    EXPECT_EQ((placed.Top + placed.Bottom) / 2, 280);
    EXPECT_EQ(quality(), 20u);
    TObject::Free(owner);
}

TEST_F(CodecDialog, AnOwnerDestroyedWhileItIsOpenLeavesTheDialogWorking) {
    TForm* owner = new TForm(nullptr);
    Application->OnModalBegin = [&](TCustomForm* f) {
        // The owner is freed while the dialog's modal loop is running, yet the dialog still takes
        // the new position and closes on OK.
        TObject::Free(owner);
        named<TTrackBar>(f, "QualityBar")->SetPosition(33);
        vcl::testing::click(named<TButton>(f, "OkButton"), 10, 10);
    };
    EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(owner->Handle()), 0), ICERR_OK);
    EXPECT_EQ(quality(), 33u);
}

} // namespace
