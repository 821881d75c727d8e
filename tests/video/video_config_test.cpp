// The library's settings dialog, driven from inside its modal loop as a user would.

#include "capture_fixture.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/registry.h"
#include "tests/platform/vcl/window_testing.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;

// Looks a child up by name and casts it; a missing name or wrong type gives nullptr and a
// non-fatal failure naming it, so the layout loop can skip it and go on.
template <class T> T* control(TCustomForm* form, const char* name) {
    auto* c = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Pumps events in slices of 20 ms until the form's widget is visible or 10 seconds have passed,
// then reports the visibility itself.
bool wait_shown(TCustomForm* form) {
    QElapsedTimer t;
    t.start();
    while (!form->widget()->isVisible() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return form->widget()->isVisible();
}

// Pictures go to the directory in TARVEX_TEST_ARTIFACTS, or the working directory when it is
// unset; the ASSERT ends only this helper when the form never shows.
void save_gallery_picture(TCustomForm* form, const char* file) {
    ASSERT_TRUE(wait_shown(form));
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const fs::path out = fs::path(dir ? dir : ".") / file;
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(vcl::testing::save_picture(form, out.string()));
}

// The screen with the form where it lies on it, for a person to look at.
void save_screen_picture(TCustomForm* form, const char* file) {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    // A screen-sized canvas filled dark gray, with the form's own grab drawn at its Left and Top;
    // this helper neither waits for the form nor creates the directory.
    QImage screen(Screen->Width(), Screen->Height(), QImage::Format_RGB32);
    screen.fill(Qt::darkGray);
    QPainter(&screen).drawImage(form->Left(), form->Top(), form->widget()->grab().toImage());
    EXPECT_TRUE(screen.save(QString::fromStdString((fs::path(dir ? dir : ".") / file).string())));
}

// Picks an entry of a drop-down list as the user does: the selection, then its event.
void choose(TComboBox* box, int index) {
    box->SetItemIndex(index);
    // OnChange is called directly, with the box itself as sender.
    box->OnChange(box);
}

class VideoConfig : public CaptureTest {
protected:
    // Shows the dialog; act runs inside it and the close box ends it, unless act did.
    void exec(const std::function<void(TCustomForm*)>& act, bool no_video_change = false) {
        // Counts the modal loops begun while the hook is set; exactly one, the dialog, must
        // appear.
        int shown = 0;
        Application->OnModalBegin = [&](TCustomForm* f) {
            ++shown;
            act(f);
            // Closes only when act left the form open with no modal result, so a dialog that act
            // already ended is not closed again.
            if (f->Visible() && f->ModalResult() == mrNone) f->Close();
        };
        if (no_video_change)
            video->ExecDialogNoVideoChange();
        else
            video->ExecDialog();
        // The hook is cleared so that later modal loops run untouched.
        Application->OnModalBegin = {};
        EXPECT_EQ(shown, 1);
    }

    // Reads a DWORD value under HKEY_CURRENT_USER\System\CaptureDevices\<device>; nullopt when the
    // key or the value is missing. The key is closed before the status is checked.
    std::optional<DWORD> saved(const std::string& device, const char* value) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ("System\\CaptureDevices\\" + device).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD v = 0, type = 0, size = sizeof v;
        LSTATUS status = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return std::nullopt;
        return v;
    }
};

// With a device already playing, opening and closing the dialog must leave it active with no new
// connection: no log line taken afterwards may start with "connecting to" (rfind at position 0 is
// a prefix test).
TEST_F(VideoConfig, TheFormHasItsLayoutAndOpeningItReopensNothing) {
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    new_log();
    exec([&](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Video Configuration");
        EXPECT_EQ(f->ClientWidth(), 345);
        EXPECT_EQ(f->ClientHeight(), 313);
        EXPECT_EQ(f->BorderStyle(), bsToolWindow);
        EXPECT_EQ(f->FormStyle(), fsStayOnTop);
        // Its place, 495, 257, unless that reaches past the screen's right edge (as on 800 x 600).
        EXPECT_EQ(f->Left(), std::min(495, Screen->WorkAreaRect().Right - f->Width()));
        EXPECT_EQ(f->Top(), 257);
        // Each control's parent, its bounds within that parent and its text; bounds are compared
        // through Bounds(left, top, width, height).
        struct place {
            const char* name;
            const char* parent;
            int left, top, width, height;
            const char* text;
        } table[] = {
            {"Label1", "video_config", 8, 8, 329, 16, "Устройство ВидеоЗахвата"},
            {"CaptureDev", "video_config", 8, 27, 300, 21, "1:Tarvex test signal"},
            {"Button1", "video_config", 254, 270, 75, 27, "Закрыть"},
            {"bDriverProps", "video_config", 312, 27, 24, 21, "..."},
            {"Panel1", "video_config", 8, 56, 329, 249, ""},
            {"Image1", "Panel1", 11, 208, 142, 33, ""},
            {"GroupBox1", "Panel1", 8, 8, 161, 57, "Источник видео:"},
            {"VideoSource", "GroupBox1", 12, 16, 137, 21, "1: composite video"},
            {"TrBrightness", "Panel1", 13, 75, 33, 134, ""},
            {"TrContrast", "Panel1", 48, 75, 33, 134, ""},
            {"TrSaturation", "Panel1", 85, 75, 33, 134, ""},
            {"TrHue", "Panel1", 120, 75, 33, 134, ""},
            {"GroupBox2", "Panel1", 176, 8, 129, 57, "Формат видео:"},
            {"VideoFormat", "GroupBox2", 8, 20, 113, 21, "PAL_B   "},
            {"BlackWhite", "Panel1", 176, 76, 137, 17, "Цветное/ЧерноБелое"},
            {"BLcompensation", "Panel1", 176, 96, 145, 17, "Компенсация засветки"},
            {"OverlayMixer", "Panel1", 176, 208, 145, 17, "не использовать Overlay"},
            {"PreviewMode", "Panel1", 176, 224, 145, 17, "не использовать Preview"},
            {"Button2", "Panel1", 176, 176, 75, 25, "Deinterlace"},
        };
        for (const place& p : table) {
            auto* c = control<TControl>(f, p.name);
            if (!c) continue;
            EXPECT_EQ(c->Parent()->Name(), p.parent) << p.name;
            EXPECT_EQ(c->BoundsRect(), Bounds(p.left, p.top, p.width, p.height)) << p.name;
            EXPECT_EQ(c->Text(), p.text) << p.name;
        }
        auto* hue = control<TTrackBar>(f, "TrHue");
        EXPECT_EQ(hue->Orientation(), trVertical);
        EXPECT_EQ(hue->Hint(), "Hue");
        EXPECT_EQ(control<TComboBox>(f, "VideoFormat")->Items()->Count(), 19);
        EXPECT_TRUE(control<TCheckBox>(f, "BlackWhite")->Checked());
        // Every caption shows whole within its box.
        for (const char* name : {"BlackWhite", "BLcompensation", "OverlayMixer", "PreviewMode"}) {
            auto* box = control<TCheckBox>(f, name);
            // sizeHint is the width the caption needs, and it must not exceed the box's width.
            EXPECT_LE(box->widget()->sizeHint().width(), box->Width()) << name;
        }
        save_gallery_picture(f, "video_config_dialog.png");
        save_screen_picture(f, "video_config_on_screen.png");
    });
    auto log = new_log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("connecting to", 0) == 0; }),
              0);
    EXPECT_TRUE(video->isactive());
}

// Track bars run inverted: brightness 200 shows at position 255 - 200 = 55, and moving to 0 sets
// the device to 255 at once, while the dialog is still open.
TEST_F(VideoConfig, TrackBarsShowTheRangeUpsideDownAndApplyAtOnce) {
    auto device = add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    ParamVideo* p = video->get_capsDevice();
    p->brightness.value = 200;
    video->set_capsDevice(p);
    exec([&](TCustomForm* f) {
        auto* bar = control<TTrackBar>(f, "TrBrightness");
        EXPECT_EQ(bar->Min(), 0);
        EXPECT_EQ(bar->Max(), 255);
        EXPECT_EQ(bar->Frequency(), 25);
        EXPECT_EQ(bar->PageSize(), 12);
        EXPECT_EQ(bar->Position(), 55);
        bar->SetPosition(0);
        EXPECT_EQ(device->picture_value(VideoProcAmp_Brightness), 255);
        // Hue spans -128..127, so the value is 127 + (-128) - position; position -31 gives 30.
        auto* hue = control<TTrackBar>(f, "TrHue");
        EXPECT_EQ(hue->Min(), -128);
        EXPECT_EQ(hue->Max(), 127);
        hue->SetPosition(-1 - 30); // max + min - position
        EXPECT_EQ(device->picture_value(VideoProcAmp_Hue), 30);
        // Unchecking the box turns ColorEnable off on the device.
        control<TCheckBox>(f, "BlackWhite")->SetChecked(false);
        EXPECT_EQ(device->picture_value(VideoProcAmp_ColorEnable), 0);
    });
}

TEST_F(VideoConfig, ChoosingAnotherDeviceStopsOpensReloadsAndPlays) {
    add_device(TestSignalConfig{});
    // The second device lists an audio input first, so its video inputs are crossbar inputs 1 and
    // 2, and input 1 is routed at start.
    TestSignalConfig other;
    other.name = u"Second camera";
    other.inputs = {{PhysConn_Audio_Line, 2}, {PhysConn_Video_Composite, 0}, {PhysConn_Video_SVideo, 0}};
    other.routed_input = 1;
    auto second = add_device(other);
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    new_log();
    exec([&](TCustomForm* f) {
        auto* devices = control<TComboBox>(f, "CaptureDev");
        ASSERT_EQ(devices->Items()->Count(), 2);
        // Switching devices goes through stop, connect and play, as the log checked after the
        // dialog shows.
        choose(devices, 1);
        auto* sources = control<TComboBox>(f, "VideoSource");
        ASSERT_EQ(sources->Items()->Count(), 2);
        EXPECT_EQ(sources->Items()->Strings(0), "0: composite video");
        // The routed crossbar input 1 is the first video entry, so index 0 is selected.
        EXPECT_EQ(sources->ItemIndex(), 0);
        // The list holds video inputs only: its second entry is the crossbar's input 2.
        choose(sources, 1);
        EXPECT_EQ(second->routed_input(), 2);
    });
    EXPECT_TRUE(
        log_has_in_order({"stop videostream", "connecting to '2:Second camera' device", "play stream..."}));
    EXPECT_TRUE(video->isactive());
    // Stored under the second device's name, with switcher 2, the input chosen.
    EXPECT_EQ(saved("2:Second camera", "switcher"), 2u) << "closing saves the device chosen";
}

// ExecDialogNoVideoChange disables the device list and the overlay and preview switches, but
// picture controls still reach the device.
TEST_F(VideoConfig, WithoutVideoChangeTheDeviceAndSwitchesStayPut) {
    auto device = add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    exec(
        [&](TCustomForm* f) {
            EXPECT_FALSE(control<TComboBox>(f, "CaptureDev")->Enabled());
            EXPECT_FALSE(control<TCheckBox>(f, "OverlayMixer")->Enabled());
            EXPECT_FALSE(control<TCheckBox>(f, "PreviewMode")->Enabled());
            EXPECT_TRUE(control<TCheckBox>(f, "BLcompensation")->Enabled());
            control<TCheckBox>(f, "BLcompensation")->SetChecked(true);
            EXPECT_EQ(device->picture_value(VideoProcAmp_BacklightCompensation), 1);
            save_gallery_picture(f, "video_config_no_video_change.png");
        },
        true);
}

// Checking the overlay box removes the filter named "*overlay" from the running graph, and closing
// stores no_overlay as 1.
TEST_F(VideoConfig, TheOverlaySwitchRebuildsTheChainAndClosingSavesIt) {
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    ASSERT_THAT(filters_in_graph(), ::testing::Contains("*overlay"));
    exec([&](TCustomForm* f) { control<TCheckBox>(f, "OverlayMixer")->SetChecked(true); });
    EXPECT_THAT(filters_in_graph(), ::testing::Not(::testing::Contains("*overlay")));
    EXPECT_EQ(saved("Tarvex test signal", "no_overlay"), 1u);
}

// Closing by the close box with nothing touched stores all thirteen values; closing with Enter,
// which presses the default button and gives mrOk, stores them too.
TEST_F(VideoConfig, EveryWayOfClosingSavesTheThirteenValues) {
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    exec([](TCustomForm*) {}); // the close box, nothing touched
    for (const char* name :
         {"switcher", "formatvideo", "brightness", "contrast", "hue", "saturation", "sharpness", "gamma",
          "color_enable", "white_balance", "backlight", "no_overlay", "no_preview"})
        EXPECT_TRUE(saved("Tarvex test signal", name)) << name;

    exec([&](TCustomForm* f) {
        // Inverted like brightness: position 255 - 90 = 165 stores contrast 90.
        control<TTrackBar>(f, "TrContrast")->SetPosition(255 - 90);
        vcl::testing::key(control<TComboBox>(f, "CaptureDev"), VK_RETURN); // the default button
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    EXPECT_EQ(saved("Tarvex test signal", "contrast"), 90u);
}

TEST_F(VideoConfig, TheButtonsOpenTheDriversAndTheDeinterlaceFiltersFrames) {
    add_device(TestSignalConfig{});
    video->SetDeinterlaceMode(true);
    ASSERT_TRUE(video->open(nullptr));
    std::vector<std::string> frames;
    bool dialog_seen = false;
    // Unlike exec, this hook sees several modal loops: the first is the dialog, and each later one
    // is a property frame opened from it.
    Application->OnModalBegin = [&](TCustomForm* f) {
        if (dialog_seen) { // a property frame over the dialog
            frames.push_back(f->Caption());
            // mrOk ends the frame's loop, so control returns to the dialog.
            f->SetModalResult(mrOk);
            return;
        }
        dialog_seen = true;
        auto* driver = control<TButton>(f, "bDriverProps");
        EXPECT_TRUE(driver->Enabled()) << "a device is open";
        vcl::testing::click(driver, 5, 5);
        vcl::testing::click(control<TButton>(f, "Button2"), 5, 5);
        f->Close();
    };
    video->ExecDialog();
    Application->OnModalBegin = {};
    // The driver button opens the capture device's frame and Button2 the deinterlace filter's, in
    // that order.
    EXPECT_THAT(frames, ::testing::ElementsAre("*capture_dev", "*Deinterlace"));
    EXPECT_TRUE(fs::exists(dir / "deinterlace.bin")) << "the filter's state is kept after its pages";
}

// With no device the list is empty, moving controls opens nothing and the driver button stays
// disabled.
TEST_F(VideoConfig, WithoutADeviceTheControlsDoNothing) {
    exec([&](TCustomForm* f) {
        EXPECT_EQ(control<TComboBox>(f, "CaptureDev")->Items()->Count(), 0);
        control<TTrackBar>(f, "TrBrightness")->SetPosition(30);
        control<TCheckBox>(f, "OverlayMixer")->SetChecked(true);
        EXPECT_FALSE(control<TButton>(f, "bDriverProps")->Enabled());
    });
    EXPECT_FALSE(video->isopened());
}

} // namespace
