// The test seams drive the windows the way the window system does.

#include "window_fixture.h"

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/window_testing.h"

#include <filesystem>

using namespace vcl_test;

namespace {

// The paint box is a graphic control, so its clicks and its picture both go through the panel's
// widget at offset (20,20).
TEST_F(WindowTest, SeamsClickTypeAndLookAtControls) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 120, 80);
    panel->SetColor(0x00975700);
    panel->SetBevelOuter(bvNone);
    auto* box = new TPaintBox(panel);
    box->SetParent(panel);
    box->SetBounds(20, 20, 40, 30);
    box->OnPaint = [box](TObject*) {
        box->Canvas()->Brush()->SetColor(clRed);
        box->Canvas()->FillRect(Rect(0, 0, 40, 30));
    };
    std::vector<std::string> events;
    box->OnClick = [&](TObject*) { events.push_back("click"); };
    box->OnDblClick = [&](TObject*) { events.push_back("dbl"); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { events.push_back("key " + std::to_string(k)); };
    show();

    // The right click fires no OnClick, and the double click logs a click before the dbl, as the
    // expected list shows.
    vcl::testing::click(box, 5, 5);
    vcl::testing::double_click(box, 5, 5);
    vcl::testing::click(box, 5, 5, mbRight);
    // KeyPreview lets the form's OnKeyDown see keys that go to the focused control; the logged
    // codes are the virtual keys, 32 for VK_SPACE and 107 for VK_ADD.
    vcl::testing::key(form, VK_SPACE);
    vcl::testing::key(form, VK_ADD);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "click", "dbl", "key 32", "key 107"}));

    // pixel_at on the paint box reads from the box's own top-left corner because its picture is
    // cropped to its bounds.
    EXPECT_EQ(vcl::testing::pixel_at(box, 0, 0), clRed);
    EXPECT_EQ(vcl::testing::pixel_at(panel, 5, 5), 0x00975700);
    // x = 500 is past the panel's width of 120, so the result is clNone.
    EXPECT_EQ(vcl::testing::pixel_at(panel, 500, 5), clNone);
    // The picture is written under TARVEX_TEST_ARTIFACTS when that variable is set, otherwise in
    // the working directory.
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "vcl_seam_panel.png";
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(vcl::testing::save_picture(panel, out.string()));
    EXPECT_TRUE(std::filesystem::exists(out));
}

} // namespace
