// The settings dialog: what it loads at show, what apply stores (read back from "config.dat" by a
// reader of its own), the radar in its states, the places, the codec list and refused input.

#include "console/cfg.h"
#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/codepage.h"
#include "platform/win32/ticks.h"
#include "video/videocompress.h"

#include "tests/console/console_fixture.h"
#include "tests/engine/devices/sim_fixture.h"
#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"
#include "tests/platform/vfw/fake_codec.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "config.dat" as bytes at the offsets of its layout, independently of the settings object.
struct stored_settings {
    std::int32_t speed_limit, clip_length, direction, sensitivity;
    std::string codec_name;
    std::uint32_t codec_type, codec_handler;
    std::int32_t deinterlace;
    std::vector<std::string> places; // all ten slots, as UTF-8
    std::uint8_t zoom_on_record;
    std::int32_t label_format, mobility, show_patrol_speed;
    std::uint8_t radar_type;
};

// Returns nothing unless "config.dat" in the current folder is exactly 2736 bytes: a shorter file
// fails the read, and a longer one leaves a byte for peek to find. A missing file also gives
// nothing, which the tests use after fs::remove to check that no apply stored anything.
std::optional<stored_settings> read_config_dat() {
    std::ifstream in("config.dat", std::ios::binary);
    std::vector<char> b(2736);
    if (!in.read(b.data(), std::streamsize(b.size())) || in.peek() != EOF) return std::nullopt;
    // Builds each value low byte first, so the result is the same on any host. Each char goes
    // through uint8_t first, so a byte with its high bit set cannot sign-extend into the upper
    // bits. For example, bytes 3C 00 00 00 give 60.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
    };
    // Keeps the same 32 bits and reads them as signed, so the bytes DF FF FF FF come back as -33,
    // the sensitivity SetUp stores.
    auto i32 = [&](std::size_t at) { return std::int32_t(u32(at)); };
    // Reads a fixed-size text field up to its first zero byte, or all `size` bytes when it has
    // none. It then converts the text from code page 1251 to UTF-8 so it can be compared with the
    // tests' literals.
    auto text = [&](std::size_t at, std::size_t size) {
        return tvx::win32::cp1251_to_utf8(std::string(&b[at], ::strnlen(&b[at], size)));
    };
    // Layout traced: four ints fill bytes 0..15. The 128-byte codec name at 16 ends at 144, where
    // the codec type starts, followed by the handler at 148 and deinterlace at 152. Ten 256-byte
    // place slots from 156 end at 2716, where zoom_on_record sits. The ints at 2720, 2724 and 2728
    // and the radar type at 2732 leave the last three bytes unread.
    stored_settings s{i32(0),
                      i32(4),
                      i32(8),
                      i32(12),
                      text(16, 128),
                      u32(144),
                      u32(148),
                      i32(152),
                      {},
                      std::uint8_t(b[2716]),
                      i32(2720),
                      i32(2724),
                      i32(2728),
                      std::uint8_t(b[2732])};
    // Fills the places after the aggregate, slot i starting at 156 + 256 * i; slot 9, for example,
    // starts at 2460.
    for (std::size_t i = 0; i < 10; ++i)
        s.places.push_back(text(156 + 256 * i, 256));
    return s;
}

// Gives one string per slot of cfg.locations, decoded as read_config_dat decodes them, so the
// in-memory places and the stored ones compare against the same expected list.
std::vector<std::string> places_in_settings() {
    std::vector<std::string> texts;
    for (const auto& slot : cfg.locations)
        texts.push_back(tvx::win32::cp1251_to_utf8(std::string(slot, ::strnlen(slot, sizeof slot))));
    return texts;
}

// Pads an expected list with empty strings to ten entries, since both readers return the unused
// slots as "". A list longer than ten would be cut.
std::vector<std::string> padded(std::vector<std::string> texts) {
    texts.resize(10);
    return texts;
}

// Zeroes every slot first so no place from an earlier case survives, then copies each text
// converted to code page 1251 with its terminating zero. Callers pass no more texts than there are
// slots, and none too long for a slot.
void store_places(const std::vector<std::string>& texts) {
    std::memset(cfg.locations, 0, sizeof cfg.locations);
    for (std::size_t i = 0; i < texts.size(); ++i)
        std::strcpy(cfg.locations[i], tvx::win32::utf8_to_cp1251(texts[i]).c_str());
}

// The dialog in a fresh current folder, over known settings and a radar of the test's choice.
class SettingsDialog : public ::testing::Test {
protected:
    // Zeroes all of cfg's stored image through its config_image base, so every field not set below
    // is 0. The four known values that follow (60, 10, -33, type 1) are what tests check to show a
    // refused apply or a cancel changed nothing.
    void SetUp() override {
        vcl::ensure_windows();
        auto& image = static_cast<tvx::config::config_image&>(cfg);
        std::memset(&image, 0, sizeof image);
        cfg.speed_limit = 60;
        cfg.clip_length = 10;
        cfg.sensitivity = -33;
        cfg.radar_type = 1;
        dialog = new TCONFIG(nullptr);
    }
    void TearDown() override {
        TObject::Free(dialog);
        radar_ptr.release();
    }
    // A radar with no device behind it: never ready.
    IRadar& radar(BYTE type = 1) {
        // Replaces radar_ptr with a new radar of the chosen model. Tests call this before the
        // dialog is shown, and keep the returned reference to preset its sensitivity or read back
        // what apply gave it.
        radar_ptr.reset(new IRadar);
        radar_ptr.get()->set_type(tvx::config::radar_model(type));
        return *radar_ptr.get();
    }
    // The radar counts as ready only when its not_ready counter is zero; tests poll this after
    // registering a simulated device.
    bool ready() const { return radar_ptr.get()->not_ready.load() == 0; }
    // The operator picks an item, as the list's own change event reports it.
    void pick(TComboBox* list, int index) {
        // Calls OnChange directly after setting the index, so the dialog's handler reacts as it
        // would to an operator's pick.
        list->SetItemIndex(index);
        list->OnChange(list);
    }
    // Calls the Apply button's click handler with the button as sender, as a click would.
    void apply() { dialog->butApplyClick(dialog->butApply); }
    // Closes the dialog if it is open and shows it again, as the settings button does.
    void reopen() {
        // Because loading happens at show, reopening makes the dialog pick up cfg, places or a
        // radar that the test changed since the last show.
        dialog->Close();
        dialog->Show();
    }

    // Gives each test a fresh current folder, so the "config.dat" that is written, read and
    // removed here belongs to this test alone.
    tvx::test::temp_current_folder folder;
    TCONFIG* dialog = nullptr;
};

// A clip length below 2 is raised to 2; a longer one is kept, however long.
TEST_F(SettingsDialog, ClipLengthIsRaisedToTwoSecondsAndABadNumberAppliesNothing) {
    radar();
    struct {
        const char* typed;
        int stored;
    } cases[] = {{"0", 2},   {"1", 2},       {"-5", 2},          {"2", 2},
                 {"45", 45}, {"3601", 3601}, {"100000", 100000}, {"2147483647", 2147483647}};
    // Each case reopens so the edit starts from the stored value, then checks cfg, the file, the
    // field's text and a disabled Apply. For example, "-5" is raised to 2, while "2147483647",
    // int's maximum, is kept.
    for (const auto& c : cases) {
        reopen();
        dialog->edRecLength->SetText(c.typed);
        apply();
        EXPECT_EQ(cfg.clip_length, c.stored) << c.typed;
        ASSERT_TRUE(read_config_dat()) << c.typed;
        EXPECT_EQ(read_config_dat()->clip_length, c.stored) << c.typed;
        EXPECT_EQ(dialog->edRecLength->Text(), std::to_string(c.stored)) << "shown again after apply";
        EXPECT_FALSE(dialog->butApply->Enabled()) << c.typed;
    }

    // Removes the file so its absence after a refused apply proves nothing was written, and keeps
    // the last length stored by the loop above for comparison.
    fs::remove("config.dat");
    const int stored = cfg.clip_length;
    // "2147483648" is one above int's maximum and is refused like text. The limit and the place
    // typed first show that apply takes nothing when the length fails, not even fields handled
    // before it.
    for (const char* bad : {"abc", "", "12x", "2147483648"}) {
        reopen();
        dialog->edSpeedLimit->SetText("77");
        dialog->cDispositionComboBox->SetText("Новое место");
        dialog->edRecLength->SetText(bad);
        EXPECT_THROW(apply(), EConvertError) << bad;
        EXPECT_EQ(cfg.speed_limit, 60) << "nothing before the bad number is applied either";
        EXPECT_EQ(cfg.clip_length, stored) << bad;
        EXPECT_EQ(places_in_settings()[0], "") << bad;
        EXPECT_FALSE(fs::exists("config.dat")) << bad;
        EXPECT_TRUE(dialog->butApply->Enabled()) << bad;
    }
}

// The limit field shows what apply will store as soon as the operator leaves it: a whole number within
// 0..300. An emptied field, like text that is no number, stays as it is and apply refuses it with the
// conversion error, storing nothing.
TEST_F(SettingsDialog, TheLimitFieldShowsTheLimitThatApplyStoresOnceItIsLeft) {
    radar();
    struct {
        const char* typed;
        const char* shown; // once the field is left, before apply
        std::optional<int> stored;
    } cases[] = {
        {"999", "300", 300},       {"-5", "0", 0}, {"300", "300", 300},    {"75", "75", 75},
        {" 42 ", "42", 42},        {"0", "0", 0},  {"", "", std::nullopt}, {"  ", "  ", std::nullopt},
        {"6x", "6x", std::nullopt}};
    // Shows and activates the window so that focus really moves, because the limit field is
    // normalised only when it loses focus.
    dialog->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->widget()));
    dialog->widget()->activateWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        fs::remove("config.dat");
        // Resets the limit each case, so the check that a refused case left 60 does not see a
        // value stored by an earlier case.
        cfg.speed_limit = 60;
        // Focuses the field, types, then moves focus to Button2 and waits for it, so the field's
        // exit handling has run before its text is read. For example, "999" becomes "300", "-5"
        // becomes "0" and " 42 " becomes "42".
        dialog->edSpeedLimit->SetFocus();
        ASSERT_TRUE(vcl_test::wait_for([&] { return dialog->edSpeedLimit->Focused(); }));
        dialog->edSpeedLimit->SetText(c.typed);
        dialog->Button2->SetFocus();
        ASSERT_TRUE(vcl_test::wait_for([&] { return dialog->Button2->Focused(); }));
        EXPECT_EQ(dialog->edSpeedLimit->Text(), c.shown);
        if (c.stored) {
            apply();
            ASSERT_TRUE(read_config_dat());
            EXPECT_EQ(read_config_dat()->speed_limit, *c.stored);
            EXPECT_EQ(dialog->edSpeedLimit->Text(), std::to_string(*c.stored)) << "after apply";
        } else {
            // Refused text must make apply throw EConvertError naming the typed text, for example
            // "'6x' не является числом", and reaching the next line means it did not throw.
            try {
                apply();
                ADD_FAILURE() << "applied a limit";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), "'" + std::string(c.typed) + "' не является числом");
            }
            EXPECT_EQ(dialog->edSpeedLimit->Text(), c.typed) << "left as typed, for the operator to mend";
            EXPECT_EQ(cfg.speed_limit, 60);
            EXPECT_FALSE(fs::exists("config.dat"));
            EXPECT_TRUE(dialog->butApply->Enabled());
        }
    }
}

// Escape in the dialog is its "Отмена": nothing is stored and the dialog closes.
TEST_F(SettingsDialog, EscapeCancels) {
    radar();
    dialog->Show();
    // Lets the show finish before the key is sent, so Escape reaches a visible dialog.
    vcl::testing::process_messages();
    dialog->edSpeedLimit->SetText("99");
    vcl::testing::key(dialog->edSpeedLimit, VK_ESCAPE);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(cfg.speed_limit, 60);
    EXPECT_FALSE(fs::exists("config.dat"));
}

TEST_F(SettingsDialog, PlacesKeepTheNewestFirstInTenSlotsWithoutDuplicates) {
    radar();
    const std::vector<std::string> ten = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};
    std::string long_place;
    // Builds 300 copies of "Я", one byte each in code page 1251 and two in UTF-8. A 256-byte slot
    // keeps 255 bytes plus its zero, so the expected place is the first 255 * 2 UTF-8 bytes, that
    // is 255 letters.
    for (int i = 0; i < 300; ++i)
        long_place += "Я";
    struct {
        const char* what;
        std::vector<std::string> stored;
        std::string typed;
        std::vector<std::string> expected;
    } cases[] = {
        {"a first place", {}, "Тверская, 7", {"Тверская, 7"}},
        {"a known place moves up", {"A", "B", "C"}, "B", {"B", "A", "C"}},
        {"the oldest of ten goes", ten, "N", {"N", "P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
        {"the newest again changes nothing", {"A", "B"}, "A", {"A", "B"}},
        {"an empty place in front", {"A", "B"}, "", {"", "A", "B"}},
        {"a long place is cut at its slot", {"A"}, long_place, {long_place.substr(0, 255 * 2), "A"}},
    };
    // Each case stores the earlier places, reopens, types the new place and applies. Memory and
    // file must both match the expected list padded to ten.
    for (const auto& c : cases) {
        store_places(c.stored);
        reopen();
        dialog->cDispositionComboBox->SetText(c.typed);
        apply();
        const std::vector<std::string> expected = padded(c.expected);
        EXPECT_EQ(places_in_settings(), expected) << c.what;
        ASSERT_TRUE(read_config_dat()) << c.what;
        EXPECT_EQ(read_config_dat()->places, expected) << c.what;
    }

    // After an empty place, the dialog shows the empty current place, with the older ones listed.
    store_places({"", "A", "B"});
    // With an empty current place the box's text is empty, and its list holds only the two older
    // places: "A" first, then "B", with no entry for the empty slot.
    reopen();
    EXPECT_EQ(dialog->cDispositionComboBox->Text(), "");
    EXPECT_EQ(dialog->cDispositionComboBox->Items()->Count(), 2);
    EXPECT_EQ(dialog->cDispositionComboBox->Items()->Strings(0), "A");
}

TEST_F(SettingsDialog, APlaceTheCodePageCannotHoldIsRefusedWithAMessage) {
    radar();
    // Gathers the message boxes the dialog shows, so the test can check there is exactly one
    // warning and what it says.
    vcl_test::box_recorder boxes;
    store_places({"A"});
    dialog->Show();
    dialog->edSpeedLimit->SetText("90");
    dialog->cDispositionComboBox->SetText("Zürich 東京");
    // Apply meets the place the code page cannot hold, warns, and then leaves the places, the
    // typed limit of 90 and the file untouched, with Apply still enabled.
    apply();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("знаки"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].type, MB_ICONWARNING | MB_OK);
    EXPECT_EQ(places_in_settings(), padded({"A"}));
    EXPECT_EQ(cfg.speed_limit, 60);
    EXPECT_FALSE(fs::exists("config.dat"));
    EXPECT_TRUE(dialog->butApply->Enabled());
}

// Type 1 maps its bar from -60..-10 to a percentage. For example, -59 gives (-10 - -59) * 100 / 50
// = 98, and -35 gives 50. Type 2 names its three steps, and type 3 shows no text and leaves Apply
// disabled.
TEST_F(SettingsDialog, SensitivityFollowsTheRadarType) {
    struct {
        BYTE type;
        int min, max;
        const char* heading;
        std::vector<std::pair<int, const char*>> texts; // position, text; null: no text and no apply
    } cases[] = {
        {1, -60, -10, " чувствительность радара, %", {{-60, "100"}, {-35, "50"}, {-10, "0"}, {-59, "98"}}},
        {2, 0, 2, "дальность радара", {{0, "мин."}, {1, "сред."}, {2, "макс."}}},
        {3, -60, -10, " чувствительность радара, %", {{-40, nullptr}}},
    };
    for (const auto& c : cases) {
        radar(c.type);
        reopen();
        EXPECT_EQ(dialog->radarSensivity->Min(), c.min) << int(c.type);
        EXPECT_EQ(dialog->radarSensivity->Max(), c.max) << int(c.type);
        EXPECT_EQ(dialog->radarSensivity->Position(), c.max) << "at its maximum while the radar is not ready";
        EXPECT_EQ(dialog->lbTopicSens->Caption(), c.heading) << int(c.type);
        // Sets the caption to "unchanged" and disables Apply before each move, so any change to
        // either afterwards can only come from the bar's handler.
        for (const auto& [position, text] : c.texts) {
            dialog->lbSensivity->SetCaption("unchanged");
            dialog->butApply->SetEnabled(false);
            dialog->radarSensivity->SetPosition(position);
            EXPECT_EQ(dialog->lbSensivity->Caption(), text ? text : "unchanged")
                << int(c.type) << " " << position;
            EXPECT_EQ(dialog->butApply->Enabled(), text != nullptr) << int(c.type) << " " << position;
        }
    }

    // Another type: the limit and the codec do not enable apply, the other edits do.
    dialog->butApply->SetEnabled(false);
    // The radar is of type 3 here, the last case above. The codec is picked only when at least one
    // is listed, and only the length edit must enable Apply.
    dialog->edSpeedLimit->SetText("70");
    if (dialog->cbCodecs->Items()->Count() > 0) pick(dialog->cbCodecs, 0);
    EXPECT_FALSE(dialog->butApply->Enabled());
    dialog->edRecLength->SetText("12");
    EXPECT_TRUE(dialog->butApply->Enabled());
}

TEST_F(SettingsDialog, ARadarNotReadyAtShowIsLeftAloneByApply) {
    IRadar& r = radar();
    r.set_sensitivity(-20);
    cfg.show_patrol_speed = 0;
    dialog->Show();
    for (TControl* c :
         {static_cast<TControl*>(dialog->radarSensivity), static_cast<TControl*>(dialog->cbMobility),
          static_cast<TControl*>(dialog->cbDirection), static_cast<TControl*>(dialog->lbTopicSens),
          static_cast<TControl*>(dialog->lbSensivity), static_cast<TControl*>(dialog->lbDirection),
          static_cast<TControl*>(dialog->lbMobility)})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    // Not ready at show, the bar rests at type 1's maximum of -10 rather than the radar's -20. The
    // checks below show apply kept cfg's -33, mobility 0 and patrol 0 even after the radar came up
    // and the box was ticked.
    EXPECT_EQ(dialog->radarSensivity->Position(), -10);

    // The radar comes up while the dialog is open: its disabled controls still show no values of it.
    tvx::test::registered<tvx::ftd2xx::simulated_sorvan> device;
    ASSERT_TRUE(tvx::test::wait_for([&] { return ready(); }));
    dialog->cbProperSpeed->SetChecked(true);
    apply();
    EXPECT_EQ(r.sensitivity.load(), -20) << "not set to the bar's maximum";
    EXPECT_EQ(cfg.sensitivity, -33);
    EXPECT_EQ(cfg.mobility, 0);
    EXPECT_EQ(cfg.show_patrol_speed, 0) << "kept with the radar step, as the other three";
    ASSERT_TRUE(read_config_dat());
    EXPECT_EQ(read_config_dat()->sensitivity, -33);
}

TEST_F(SettingsDialog, AReadyRadarIsShownAndTakesWhatIsApplied) {
    tvx::test::registered<tvx::ftd2xx::simulated_sorvan> device;
    IRadar& r = radar();
    r.set_sensitivity(-45);
    ASSERT_TRUE(tvx::test::wait_for([&] { return ready(); }));
    dialog->Show();
    EXPECT_TRUE(dialog->radarSensivity->Enabled());
    EXPECT_EQ(dialog->radarSensivity->Position(), -45);
    // -45 on a -60..-10 bar shows (-10 - -45) * 100 / 50 = 70.
    EXPECT_EQ(dialog->lbSensivity->Caption(), "70");
    EXPECT_EQ(dialog->cbMobility->ItemIndex(), 0);
    EXPECT_TRUE(dialog->cbDirection->Enabled()) << "stationary";

    dialog->radarSensivity->SetPosition(-50);
    // Picking "moving" sets the direction to 1 and disables it; going back to stationary enables
    // it again and keeps the 1. The final pick of moving is what apply stores.
    pick(dialog->cbMobility, 1);
    EXPECT_EQ(dialog->cbDirection->ItemIndex(), 1) << "moving measures vehicles going the same way";
    EXPECT_FALSE(dialog->cbDirection->Enabled());
    pick(dialog->cbMobility, 0);
    EXPECT_TRUE(dialog->cbDirection->Enabled());
    EXPECT_EQ(dialog->cbDirection->ItemIndex(), 1) << "the direction stays";
    pick(dialog->cbMobility, 1);
    // Takes the box's state from after the label click rather than assuming what the click did,
    // and expects exactly that state in the file.
    dialog->lbProperSpeed->OnClick(dialog->lbProperSpeed);
    const bool patrol_shown = dialog->cbProperSpeed->Checked();
    dialog->edSpeedLimit->SetText("110");
    pick(dialog->cbVideoLabelFormat, 1);
    dialog->bZoomControl->SetChecked(false);
    apply();

    EXPECT_EQ(r.sensitivity.load(), -50);
    EXPECT_EQ(r.mobility.load(), 1);
    EXPECT_EQ(r.direction.load(), 1);
    const auto stored = read_config_dat();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sensitivity, -50);
    EXPECT_EQ(stored->mobility, 1);
    EXPECT_EQ(stored->direction, 1);
    EXPECT_EQ(stored->show_patrol_speed, patrol_shown ? 1 : 0);
    EXPECT_EQ(stored->speed_limit, 110);
    EXPECT_EQ(stored->label_format, 1);
    EXPECT_EQ(stored->zoom_on_record, 0);
    EXPECT_EQ(stored->radar_type, 1) << "not edited here";
    EXPECT_FALSE(dialog->butApply->Enabled());
    EXPECT_TRUE(dialog->Visible()) << "apply leaves the dialog open";
}

// Apply waits for the radar to take its new settings, at most 2.5 s: one that takes about a second
// has them when the dialog is loaded again, and shows them; one that never answers again holds apply
// up for no longer.
TEST_F(SettingsDialog, ApplyWaitsForTheRadarToTakeItsSettingsForTwoAndAHalfSecondsAtMost) {
    tvx::test::registered<tvx::ftd2xx::simulated_sorvan> device;
    IRadar& r = radar();
    ASSERT_TRUE(tvx::test::wait_for([&] { return ready(); }));
    dialog->Show();
    ASSERT_TRUE(dialog->radarSensivity->Enabled());

    // Three exchanges a quarter of a second late each.
    const int loads = device->loads();
    device->set_reply_delay(std::chrono::milliseconds(250));
    dialog->radarSensivity->SetPosition(-50);
    apply();
    EXPECT_EQ(device->loads(), loads + 1) << "apply went on before the radar had its settings";
    EXPECT_EQ(r.sensitivity.load(), -50);
    EXPECT_TRUE(ready());
    EXPECT_TRUE(dialog->radarSensivity->Enabled()) << "loaded again from the radar";
    EXPECT_EQ(dialog->radarSensivity->Position(), -50);

    // Silent from now on. The tick clock runs ten times fast, so that 2.5 s pass in a quarter of one.
    device->set_reply_delay(std::chrono::milliseconds(0));
    // Restores the normal clock rate when the test leaves scope, even when an ASSERT below returns
    // early.
    struct normal_clock_at_the_end {
        ~normal_clock_at_the_end() { tvx::win32::set_clock_rate(1); }
    } normal_clock;
    tvx::win32::set_clock_rate(10);
    device->set_fault(tvx::ftd2xx::peer_fault::silence);
    dialog->radarSensivity->SetPosition(-20);
    fs::remove("config.dat");
    // Tick counts run ten times fast here, so the 2500 ticks apply must wait take about a quarter
    // of a second, and the 10000-tick bound equals one real second.
    const ULONGLONG before = GetTickCount64();
    apply();
    const ULONGLONG waited = GetTickCount64() - before;
    EXPECT_GE(waited, 2500u);
    EXPECT_LT(waited, 10000u) << "apply waits 2.5 s for the radar, not longer";
    ASSERT_TRUE(read_config_dat()) << "apply went on";
    EXPECT_EQ(read_config_dat()->sensitivity, -20);
}

TEST_F(SettingsDialog, TheCodecIsStoredOnlyWhenItOpensForTheClipFormat) {
    radar();
    // Keeps a fake codec listed for the object's lifetime: construction rebuilds the codec list so
    // the dialog finds it at show, and the destructor removes it and rebuilds again so later tests
    // do not list it.
    struct listed_while_alive : tvx::test::fake_codec {
        listed_while_alive() : fake_codec(MAKEFOURCC('P', 'I', 'C', 'K'), u"Picky codec") { refresh(); }
        ~listed_while_alive() {
            tvx::vfw::remove_codec(ICTYPE_VIDEO, handler);
            refresh();
        }
        static void refresh() {
            VIDEOCOMPRESS* catalogue = VIDEOCOMPRESS::create();
            catalogue->UpdateCodecList();
            catalogue->release();
        }
    } picky;
    picky.script.refuse_begin = true; // listed, but it will not compress a clip
    // A stored name that no listed codec has, so the box shows no selection. A type of 1 and a
    // handler of 2 let the test see whether apply replaced them.
    std::strcpy(cfg.codec_name, "before");
    cfg.codec_type = 1;
    cfg.codec_handler = 2;

    dialog->Show();
    const TStrings& names = *dialog->cbCodecs->Items();
    EXPECT_EQ(dialog->cbCodecs->ItemIndex(), -1) << "no codec of the stored name";
    apply();
    EXPECT_EQ(std::string(cfg.codec_name), "before") << "nothing chosen";

    // Looks both codecs up by name, since their positions depend on what else is installed.
    const int mjpg = names.IndexOf("Motion JPEG"), fake = names.IndexOf("Picky codec");
    ASSERT_GE(mjpg, 0);
    ASSERT_GE(fake, 0);
    pick(dialog->cbCodecs, fake);
    apply();
    EXPECT_EQ(std::string(cfg.codec_name), "before") << "a codec that does not open";
    EXPECT_EQ(cfg.codec_handler, 2u);

    pick(dialog->cbCodecs, mjpg);
    apply();
    EXPECT_EQ(std::string(cfg.codec_name), "Motion JPEG");
    EXPECT_EQ(cfg.codec_type, ICTYPE_VIDEO);
    EXPECT_EQ(cfg.codec_handler, MAKEFOURCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(read_config_dat()->codec_name, "Motion JPEG");
    EXPECT_EQ(dialog->cbCodecs->ItemIndex(), mjpg) << "marked by its name at the next show";
}

TEST_F(SettingsDialog, ItsTabsShowTheirHeadingsWhiteOnGrey) {
    radar();
    store_places({"Москва, ул. Тверская, 7", "Химки, М-10, км 19"});
    cfg.speed_limit = 90;
    reopen();
    ASSERT_TRUE(vcl_test::wait_for([&] { return dialog->widget()->isVisible(); }));
    // Saves one picture per tab into TARVEX_TEST_ARTIFACTS, or the current folder when that
    // variable is unset. The grey pixel at (2, 2) of the first tab's heading is the only pixel
    // this test checks.
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    for (TTabSheet* page : {dialog->TabSheet1, dialog->TabSheet2, dialog->TabSheet3}) {
        dialog->PageControl1->SetActivePage(page);
        vcl::testing::process_messages();
        const fs::path out = fs::path(dir ? dir : ".") / ("settings_" + page->Name() + ".png");
        fs::create_directories(out.parent_path());
        EXPECT_TRUE(vcl::testing::save_picture(dialog, out.string()));
    }
    dialog->PageControl1->SetActivePage(dialog->TabSheet1);
    vcl::testing::process_messages();
    EXPECT_EQ(vcl::testing::pixel_at(dialog->lbTopicSens, 2, 2), clGray);
}

TEST_F(SettingsDialog, CancelStoresNothing) {
    radar();
    dialog->Show();
    dialog->edSpeedLimit->SetText("99");
    dialog->edRecLength->SetText("30");
    dialog->Deinterlace->SetChecked(true);
    // Button2 acts as the cancel here: the dialog closes, cfg keeps SetUp's values, and reopening
    // shows them again.
    dialog->Button2->Click();
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(cfg.speed_limit, 60);
    EXPECT_EQ(cfg.clip_length, 10);
    EXPECT_EQ(cfg.deinterlace, 0);
    EXPECT_FALSE(fs::exists("config.dat"));
    reopen();
    EXPECT_EQ(dialog->edSpeedLimit->Text(), "60");
    EXPECT_EQ(dialog->edRecLength->Text(), "10");
    EXPECT_FALSE(dialog->Deinterlace->Checked());
}

} // namespace

namespace {

using console_test::MainWindowTest;

// The live camera is connected again exactly once when apply changes the deinterlace setting, and
// not at all while it is off.
TEST_F(MainWindowTest, ChangingDeinterlaceReconnectsALiveCameraOnce) {
    open();
    TCONFIG dialog(nullptr);
    form->AttachSettingsDialog(dialog);
    int box_clicks = 0;
    // Wraps the video box's click handler, counting each call while still running the original
    // connection code.
    auto connect = form->cbVideoEnable->OnClick;
    form->cbVideoEnable->OnClick = [&](TObject* s) {
        ++box_clicks;
        connect(s);
    };
    cfg.deinterlace = 0;
    form->cbVideoEnable->SetChecked(true);
    ASSERT_FALSE(form->recorder.camera.empty()) << "the test-signal camera";

    struct {
        bool camera_on;
        bool tick;
        int clicks;
    } cases[] = {{true, true, 2}, {true, true, 0}, {true, false, 2}, {false, true, 0}};
    for (const auto& c : cases) {
        form->cbVideoEnable->SetChecked(c.camera_on);
        dialog.Close();
        dialog.Show();
        dialog.Deinterlace->SetChecked(c.tick);
        // Resets the count after the camera box was set and the dialog shown, so only the clicks
        // caused by apply are counted.
        box_clicks = 0;
        dialog.butApplyClick(dialog.butApply);
        EXPECT_EQ(box_clicks, c.clicks) << c.camera_on << c.tick;
        EXPECT_EQ(cfg.deinterlace, c.tick ? 1 : 0);
        EXPECT_EQ(form->recorder.camera.empty(), !c.camera_on);
    }
}

} // namespace
