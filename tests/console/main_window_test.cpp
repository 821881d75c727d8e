// The main window as built: its layout and texts, the command-line switches, the display mode and the
// window dragging of the administrator mode.

#include "tests/console/console_fixture.h"

#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/vcl/cursor.h"
#include "tests/platform/vcl/window_testing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using console_test::MainWindowTest;

// Builds a path in the folder named by TARVEX_TEST_ARTIFACTS, or the current folder when it is
// unset, and creates that folder first so that saving a picture there cannot fail for want of it.
std::string artifact(const std::string& name) {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    std::filesystem::create_directories(dir ? dir : ".");
    return std::string(dir ? dir : ".") + "/" + name;
}

// One row of the design table. The control is reached through a function of the form, so the table
// can be built before any form exists. A null caption skips the text check, while an empty string
// requires an empty caption.
struct placed {
    const char* name;
    TControl* (*control)(TForm1&);
    int left, top, width, height;
    const char* caption;
};

// Gives both the quoted name for the trace and a capture-less lambda that turns into the function
// pointer. CONTROL(Panel1), for example, gives "Panel1" and a lambda returning f.Panel1, so each
// row names its member only once.
#define CONTROL(name) #name, [](TForm1 & f) -> TControl* { return f.name; }

// The design table: where each control stands and what it says.
const placed design[] = {
    {CONTROL(Panel1), 8, 41, 537, 488, ""},
    {CONTROL(lbCaptSpeed2), 145, 4, 139, 42, "скорость 2, км/ч"},
    {CONTROL(lbSpeed1), 5, 10, 139, 32, "0"},
    {CONTROL(Label5), 392, 3, 137, 43, "ограничение, км/ч"},
    {CONTROL(Label12), 475, 12, 52, 39, "60"},
    {CONTROL(Panel5), 12, 89, 525, 405, ""},
    {CONTROL(VIDEOWND), 7, 7, 512, 384, "VIDEOCAM #1"},
    {CONTROL(cbVideoEnable), 503, 8, 13, 13, ""},
    {CONTROL(ThumbList), 552, 80, 225, 449, ""},
    {CONTROL(btListDOWN), 744, 319, 33, 82, "v"},
    {CONTROL(Button6), 667, 39, 109, 35, "ПРОСМОТР"},
    {CONTROL(Button7), 552, 39, 110, 35, "ПЕЧАТЬ"},
    {CONTROL(recBut), 416, 491, 121, 33, "Записать клип"},
    {CONTROL(LensControl), 13, 489, 160, 41, ""},
    {CONTROL(Button5), 4, 22, 25, 17, "F -"},
    {CONTROL(Label27), 98, 541, 119, 16, "HDD переполнен"},
    {CONTROL(lbAutoRecord), 218, 541, 107, 16, "автозапись"},
};

TEST_F(MainWindowTest, StandsAsDesignedAndShowsItsTexts) {
    open();
    form->Show();
    // Showing the window and handling the pending messages lays out and paints it before positions
    // and pixels are read.
    vcl::testing::process_messages();
    EXPECT_EQ(form->ClientWidth(), 779);
    EXPECT_EQ(form->ClientHeight(), 567);
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_TRUE(form->KeyPreview());
    // Left and Top count from the parent control, so a row such as VIDEOWND at 7,7 stands inside
    // its panel, not at the window's corner.
    for (const placed& p : design) {
        SCOPED_TRACE(p.name);
        TControl* c = p.control(*form);
        EXPECT_EQ(c->Left(), p.left);
        EXPECT_EQ(c->Top(), p.top);
        EXPECT_EQ(c->Width(), p.width);
        EXPECT_EQ(c->Height(), p.height);
        if (p.caption) {
            EXPECT_EQ(c->Caption(), p.caption);
        }
    }
    // The project's version as the build sets it, in the four parts of a file version.
    std::string file_version = TARVEX_PROJECT_VERSION;
    for (auto parts = std::count(file_version.begin(), file_version.end(), '.') + 1; parts < 4; ++parts)
        file_version += ".0";
    EXPECT_EQ(file_version_text(), file_version);
    EXPECT_EQ(form->labelVersion->Caption(), " version " + file_version);
    // The version shows whole, left of the banner and clear of the bar above it.
    const TRect version = form->labelVersion->BoundsRect();
    EXPECT_EQ(version.Right, 588);
    // The canvas takes the label's font so that TextWidth measures the caption as the label draws
    // it, not in the canvas's default font.
    form->labelVersion->Canvas()->Font()->Assign(*form->labelVersion->Font());
    EXPECT_GE(version.Width(), form->labelVersion->Canvas()->TextWidth(form->labelVersion->Caption()));
    // Below the bottom of Image1 and not past the left edge of Image3.
    EXPECT_GE(version.Top, form->Image1->BoundsRect().Bottom);
    EXPECT_LE(version.Right, form->Image3->Left());
    EXPECT_FALSE(form->LensControl->Visible()) << "no lens answered";
    EXPECT_FALSE(form->lbLimSpeed1->Visible());
    // The status timer's interval in milliseconds.
    EXPECT_EQ(form->TimeRefresh->Interval(), 10u);

    // The menus, in order.
    std::vector<std::string> video_menu, clip_menu;
    // Captions are collected in menu order, and separators appear as "-".
    for (int i = 0; i < form->PopupMenu1->Items()->Count(); ++i)
        video_menu.push_back(form->PopupMenu1->Items()->Items(i)->Caption());
    for (int i = 0; i < form->PopupMenu2->Items()->Count(); ++i)
        clip_menu.push_back(form->PopupMenu2->Items()->Items(i)->Caption());
    EXPECT_EQ(video_menu, (std::vector<std::string>{"видеокамера общего обзора", "-",
                                                    "Вкл. запись при превышении", "Свойства"}));
    EXPECT_EQ(clip_menu, (std::vector<std::string>{"Печать", "-", "Записать на CD", "Начать запись CD", "-",
                                                   "Удалить"}));
    EXPECT_TRUE(form->bAutoRecord->Checked()) << "armed at start";
    EXPECT_FALSE(form->N3->Enabled());
    // The clip menu's delete item answers the Delete key with no modifiers.
    EXPECT_EQ(form->DeleteClip->ShortCut(), ShortCut(VK_DELETE, 0));

    // The colours of the design, probed on the picture.
    EXPECT_EQ(vcl::testing::pixel_at(form, 2, 300), TColor(10837248)) << "form";
    EXPECT_EQ(vcl::testing::pixel_at(form, 300, 60), TColor(9918208)) << "Panel1";
    EXPECT_EQ(vcl::testing::pixel_at(form, 200, 300), TColor(9457920)) << "VIDEOWND";
    EXPECT_EQ(vcl::testing::pixel_at(form, 403, 80), TColor(16768176)) << "Label5's box";
    // The saved picture is left among the artifacts for a look by eye, and the save itself must
    // succeed.
    EXPECT_TRUE(vcl::testing::save_picture(form, artifact("console_main_window.png")));
}

// The expected globals for one command line, plus how many times the switches lowered the cursor's
// display count.
struct switches_case {
    std::vector<std::string> args;
    int admin, debug, sensor, runcamera, radar_type;
    int cursor_hidden; // ShowCursor(FALSE) calls made
};

TEST_F(MainWindowTest, CommandLineSwitchesMatchWholeInAnyCase) {
    // Switches must match as whole words in any case: "--admin" and "-admin=1" add nothing, and
    // "-sensor" given twice hides the cursor twice. For the radar type, "TYPERADAR=12" gives 1,
    // "typeradar=7" keeps 7, an empty or non-numeric value leaves 0, and "xtyperadar" is ignored.
    const switches_case cases[] = {
        {{"-admin"}, 1, 0, 0, 0, 0, 0},
        {{"-ADMIN"}, 1, 0, 0, 0, 0, 0},
        {{"-Admin", "-DEBUG"}, 1, 1, 0, 0, 0, 0},
        {{"-admin", "--admin", "-admin=1"}, 1, 0, 0, 0, 0, 0},
        {{"-admin", "-runcamera"}, 1, 0, 0, 1, 0, 0},
        {{"-admin", "-sensor", "-sensor"}, 1, 0, 1, 0, 0, 2},
        {{"-admin", "typeradar=2"}, 1, 0, 0, 0, 2, 0},
        {{"-admin", "TYPERADAR=12"}, 1, 0, 0, 0, 1, 0},
        {{"-admin", "typeradar="}, 1, 0, 0, 0, 0, 0},
        {{"-admin", "typeradar=x"}, 1, 0, 0, 0, 0, 0},
        {{"-admin", "typeradar=7"}, 1, 0, 0, 0, 7, 0},
        {{"-admin", "xtyperadar=2"}, 1, 0, 0, 0, 0, 0},
    };
    for (const switches_case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        // ShowCursor returns the new display counter, so TRUE minus 1 reads the current count, and
        // the FALSE that follows undoes the probe. With a count of 0, TRUE returns 1, giving 0,
        // and FALSE brings it back to 0.
        const int shown_before = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        open(c.args);
        EXPECT_EQ(current_global->admin, c.admin);
        EXPECT_EQ(current_global->debug, c.debug);
        EXPECT_EQ(current_global->sensor, c.sensor);
        EXPECT_EQ(current_global->runcamera, c.runcamera);
        EXPECT_EQ(current_global->radar_type, c.radar_type);
        const int shown = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        // Each hide lowers the count by one, so "-sensor -sensor" leaves it at shown_before minus
        // 2.
        EXPECT_EQ(shown, shown_before - c.cursor_hidden);
        close();
        // The destroy handler shows the cursor once, whatever the switches hid.
        const int after = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        EXPECT_EQ(after, shown + 1);
        // Back to visible for the next case.
        while (ShowCursor(TRUE) < 0) {
        }
        // The first loop raises the count until it is non-negative, this one lowers it until it is
        // negative, and the last TRUE sets it to exactly 0. From -3 the steps run -2, -1, 0, then
        // -1, then 0, so every case starts from the same count.
        while (ShowCursor(FALSE) >= 0) {
        }
        ShowCursor(TRUE);
    }
}

TEST_F(MainWindowTest, RadarSwitchOverridesTheSettingsForThisRunAndLater) {
    // The settings say 1 before the switch; "typeradar=2" writes 2 into them and picks the dravel
    // radar model.
    cfg.radar_type = 1;
    open({"-admin", "typeradar=2"});
    EXPECT_EQ(cfg.radar_type, 2);
    EXPECT_EQ(radar_ptr.get()->type.load(), tvx::config::radar_model::dravel);
    close();
    open({"-admin", "typeradar=7"});
    EXPECT_EQ(cfg.radar_type, 2) << "0 and 3 to 9 change nothing";
    close();
    // Puts the setting back so that later tests start from 1.
    cfg.radar_type = 1;
}

TEST_F(MainWindowTest, KioskModeSwitchesTheDisplayAndPutsItBackAtTheEnd) {
    // Read before opening, so that the restoring call can be checked against the mode the test
    // began in.
    const int width = Screen->Width(), height = Screen->Height();
    open({});
    auto calls = displays();
    // Without -admin the window asks once for 800 by 600 at 75 Hz in full-screen mode and
    // maximizes.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].reset);
    EXPECT_EQ(calls[0].mode.dmPelsWidth, 800u);
    EXPECT_EQ(calls[0].mode.dmPelsHeight, 600u);
    EXPECT_EQ(calls[0].mode.dmDisplayFrequency, 75u);
    EXPECT_EQ(calls[0].mode.dmFields, DWORD(DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY));
    EXPECT_EQ(calls[0].flags, DWORD(CDS_FULLSCREEN));
    EXPECT_EQ(form->WindowState(), wsMaximized);
    close();
    calls = displays();
    // Closing adds a second change that restores only the earlier width and height, with no
    // frequency.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].mode.dmPelsWidth, DWORD(width));
    EXPECT_EQ(calls[1].mode.dmPelsHeight, DWORD(height));
    EXPECT_EQ(calls[1].mode.dmFields, DWORD(DM_PELSWIDTH | DM_PELSHEIGHT));
}

TEST_F(MainWindowTest, AdministratorModeLeavesTheDisplayAloneAndDragsByTheBackground) {
    // A whole open, show and close in administrator mode must leave no display change recorded.
    open({"-admin"});
    form->Show();
    vcl::testing::process_messages();
    close();
    EXPECT_TRUE(displays().empty());

    open({"-admin"});
    form->Show();
    vcl::testing::process_messages();
    const int left = form->Left(), top = form->Top();
    // A press on a label is the label's; the window stays.
    vcl::testing::mouse_down(form, 20, 548);
    vcl::testing::mouse_move(form, 60, 558);
    vcl::testing::mouse_up(form, 60, 558);
    EXPECT_EQ(form->Left(), left);
    EXPECT_EQ(form->Top(), top);
    // A press on the background moves the window with the pointer.
    const TPoint start = form->ClientToScreen(Point(4, 300));
    // The pointer is put at the screen point of each mouse message, so both agree on the move of
    // 30 by 20, from 4,300 to 34,320, that the window must follow.
    Mouse->SetCursorPos(start);
    vcl::testing::mouse_down(form, 4, 300);
    Mouse->SetCursorPos(Point(start.x + 30, start.y + 20));
    vcl::testing::mouse_move(form, 34, 320);
    vcl::testing::mouse_up(form, 34, 320);
    EXPECT_EQ(form->Left(), left + 30);
    EXPECT_EQ(form->Top(), top + 20);
}

} // namespace
