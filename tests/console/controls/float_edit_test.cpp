// The float spin edit on a shown form, driven by synthetic input and the timers' test clock: its
// stepping and repeat, bounds, separators, focus and time-out modes, and the pixels of its two paints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "console/controls/float_edit.h"
#include "platform/vcl/format_settings.h"
#include "platform/vcl/forms.h"
#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

namespace {

using vcl::testing::pixel_at;

class FloatEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        vcl::set_test_timer_clock(true);
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 240, 120);
        fe = new TFloatEdit(form);
        fe->SetParent(form);
        fe->SetBounds(10, 10, 70, 22);
        fe->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, fe);
            ++changes;
        };
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(10, 60, 80, 21);
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
        form->widget()->activateWindow();
        // The window gives its first control the focus; the tests start with it elsewhere.
        focus_other();
        changes = 0;
    }
    void TearDown() override {
        TObject::Free(form);
        vcl::set_test_timer_clock(false);
        DecimalSeparator = '.';
    }

    TPaintBox* box() const { return fe->button_box(); }
    // A press and a release on the upper or the lower spin button, time passing in between.
    void press(bool up) { vcl::testing::mouse_down(box(), 8, up ? 4 : box()->Height() - 4); }
    void release(bool up) { vcl::testing::mouse_up(box(), 8, up ? 4 : box()->Height() - 4); }
    void type(const char* keys) { QTest::keyClicks(fe->edit()->widget(), keys); }
    void focus_edit() {
        fe->edit()->SetFocus();
        ASSERT_TRUE(vcl_test::wait_for([&] { return fe->edit()->Focused(); }));
    }
    void focus_other() {
        other->SetFocus();
        ASSERT_TRUE(vcl_test::wait_for([&] { return other->Focused(); }));
    }

    TForm* form = nullptr;
    TFloatEdit* fe = nullptr;
    TEdit* other = nullptr;
    int changes = 0;
};

TEST_F(FloatEditTest, NewControlRestsAtZeroWithItsRange) {
    EXPECT_EQ(fe->Width(), 70);
    EXPECT_EQ(fe->Value(), 0.0f);
    EXPECT_EQ(fe->Max(), 100.0f);
    EXPECT_EQ(fe->Min(), 0.0f);
    EXPECT_EQ(fe->Step(), 0.25f);
    EXPECT_EQ(fe->mode(), TFloatEdit::resting);
    EXPECT_EQ(fe->edit()->Text(), "0.00");
    EXPECT_TRUE(fe->display_panel()->Visible());
    EXPECT_EQ(fe->repeat_timer()->Interval(), 250u);
    EXPECT_FALSE(fe->repeat_timer()->Enabled());
    EXPECT_EQ(changes, 0);
}

TEST_F(FloatEditTest, ClickReleasedBeforeTheFirstTickStepsOnceOnRelease) {
    press(true);
    EXPECT_EQ(fe->Value(), 0.0f);
    EXPECT_EQ(fe->mode(), TFloatEdit::up_held);
    vcl::advance_timers(249);
    release(true);
    EXPECT_EQ(fe->Value(), 0.25f);
    EXPECT_EQ(fe->mode(), TFloatEdit::editing);
    EXPECT_EQ(changes, 1);
    vcl::advance_timers(1000);
    EXPECT_EQ(fe->Value(), 0.25f);
}

TEST_F(FloatEditTest, HeldButtonRepeatsAfterItsFirstDelayAndEveryTenthOfASecond) {
    // Each row: time passed since the previous row while the upper button is held, value then.
    const std::pair<unsigned, float> timeline[] = {
        {249, 0}, {1, 0.25f}, {99, 0.25f}, {1, 0.5f}, {300, 1.25f}};
    press(true);
    for (const auto& [ms, value] : timeline) {
        vcl::advance_timers(ms);
        EXPECT_EQ(fe->Value(), value) << ms;
    }
    release(true);
    EXPECT_EQ(fe->Value(), 1.25f);
    EXPECT_EQ(changes, 5);

    // The next press waits the first delay again, not the repeat interval it ran last.
    press(false);
    vcl::advance_timers(100);
    EXPECT_EQ(fe->Value(), 1.25f);
    vcl::advance_timers(150);
    EXPECT_EQ(fe->Value(), 1.0f);
    release(false);
}

TEST_F(FloatEditTest, StepsStopOnTheBoundsEvenWhenTheStepDoesNotDivideTheRange) {
    fe->setValue(99.9f);
    press(true);
    vcl::advance_timers(250 + 300);
    release(true);
    EXPECT_EQ(fe->Value(), 100.0f);
    EXPECT_EQ(fe->edit()->Text(), "100.00");

    fe->setValue(0.1f);
    press(false);
    vcl::advance_timers(1000);
    release(false);
    EXPECT_EQ(fe->Value(), 0.0f);
}

TEST_F(FloatEditTest, AssignedValuesFireNothingAndAreKeptInTheRange) {
    const std::pair<float, float> cases[] = {{12.5f, 12.5f}, {150, 12.5f}, {-3, 12.5f}, {0.257f, 0.26f}};
    for (const auto& [assigned, kept] : cases) {
        fe->setValue(assigned);
        EXPECT_EQ(fe->Value(), kept) << assigned;
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(FloatEditTest, RangeSettersRefuseWhatWouldEmptyTheRange) {
    struct row {
        const char* what;
        float v;
        float max, min, step;
    };
    const row rows[] = {
        {"max at min", 0, 100, 0, 0.25f},   {"max below min", -1, 100, 0, 0.25f},
        {"max", 50, 50, 0, 0.25f},          {"min at max", 50, 50, 0, 0.25f},
        {"min", -50, 50, -50, 0.25f},       {"step = range", 100, 50, -50, 0.25f},
        {"negative step", -2, 50, -50, -2}, {"step", 99.5f, 50, -50, 99.5f},
    };
    for (const row& r : rows) {
        const std::string what = r.what;
        if (what.rfind("max", 0) == 0) fe->setMaxValue(r.v);
        if (what.rfind("min", 0) == 0) fe->setMinValue(r.v);
        if (what.find("step") != std::string::npos) fe->setStep(r.v);
        EXPECT_EQ(fe->Max(), r.max) << r.what;
        EXPECT_EQ(fe->Min(), r.min) << r.what;
        EXPECT_EQ(fe->Step(), r.step) << r.what;
    }
}

TEST_F(FloatEditTest, KeyFilterAndSeparators) {
    focus_edit();
    fe->edit()->SetText("");
    DecimalSeparator = ',';
    type("1.2x%'-");
    EXPECT_EQ(fe->edit()->Text(), "1,2%'-") << "percent and apostrophe pass, other letters do not";
    EXPECT_EQ(fe->Value(), 1.2f) << "what is no number leaves the value";
    fe->edit()->SetText("");
    type("3,75");
    EXPECT_EQ(fe->edit()->Text(), "3,75");
    EXPECT_EQ(fe->Value(), 3.75f);
    // A second separator, typed or pasted, is dropped.
    type(".5");
    EXPECT_EQ(fe->edit()->Text(), "3,755");
    fe->edit()->SetText("1.2,5");
    EXPECT_EQ(fe->edit()->Text(), "1,25");
    EXPECT_EQ(fe->Value(), 1.25f);
    // A text that is no number leaves the value.
    fe->edit()->SetText("-");
    EXPECT_EQ(fe->Value(), 1.25f);
}

TEST_F(FloatEditTest, TypedValueOutsideTheRangeIsTakenUntilTheControlIsLeft) {
    focus_edit();
    fe->edit()->SetText("");
    type("150");
    EXPECT_EQ(fe->Value(), 150.0f);
    const int typed_changes = changes;
    EXPECT_GT(typed_changes, 0);
    focus_other();
    EXPECT_EQ(fe->mode(), TFloatEdit::resting);
    EXPECT_EQ(fe->Value(), 100.0f);
    EXPECT_EQ(fe->edit()->Text(), "100.00");
    EXPECT_EQ(changes, typed_changes + 1);
}

TEST_F(FloatEditTest, PointerAndFocusBringTheEditAndTheRestingDisplay) {
    vcl::testing::pointer_enter(fe);
    EXPECT_EQ(fe->mode(), TFloatEdit::editing);
    EXPECT_FALSE(fe->display_panel()->Visible());
    vcl::testing::pointer_leave(fe);
    EXPECT_EQ(fe->mode(), TFloatEdit::resting);
    EXPECT_TRUE(fe->display_panel()->Visible());

    // With the focus in the edit the display comes back 5 s after the last key, even when the
    // pointer has come back meanwhile.
    vcl::testing::pointer_enter(fe);
    focus_edit();
    vcl::testing::pointer_leave(fe);
    vcl::advance_timers(4000);
    type("1");
    vcl::advance_timers(4999);
    vcl::testing::pointer_enter(fe);
    EXPECT_EQ(fe->mode(), TFloatEdit::editing);
    vcl::advance_timers(1);
    EXPECT_EQ(fe->mode(), TFloatEdit::resting);
    EXPECT_TRUE(fe->display_panel()->Visible());
    EXPECT_FALSE(fe->repeat_timer()->Enabled());

    // Losing the focus brings it back at once.
    vcl::testing::pointer_enter(fe);
    EXPECT_FALSE(fe->display_panel()->Visible());
    focus_other();
    EXPECT_EQ(fe->mode(), TFloatEdit::resting);
    EXPECT_TRUE(fe->display_panel()->Visible());
}

TEST_F(FloatEditTest, SpinButtonPixelsInEveryMode) {
    // The button box is 17 x 21: the middle column 8, half 10; its outer ring lies outside its panel.
    vcl::testing::pointer_enter(fe);
    const TColor face = ColorToRGB(clBtnFace);
    const TColor light = 0xEBDCD0, dark = 0xCBB9A9;
    struct probe {
        int x, y;
        TColor editing, up_held, down_held, resting;
    };
    const probe probes[] = {
        // Fields, right of the arrows.
        {14, 2, light, dark, light, face},
        {14, 9, light, dark, dark, face},
        {14, 11, light, dark, dark, face},
        {14, 12, light, light, dark, face},
        {14, 19, light, light, dark, face},
        {8, 3, light, dark, light, face},
        {8, 17, light, light, dark, face},
        // Arrows: rows 4 to 7 and 13 to 16 while editing, 5 to 8 and 12 to 15 when resting.
        {4, 7, clBlack, clBlack, clBlack, face},
        {11, 7, clBlack, clBlack, clBlack, face},
        {12, 7, light, dark, light, face},
        {7, 4, clBlack, clBlack, clBlack, face},
        {8, 16, clBlack, clBlack, clBlack, face},
        {4, 13, clBlack, clBlack, clBlack, face},
        {4, 8, light, dark, light, clBlack},
        {4, 12, light, light, dark, clBlack},
    };
    auto check = [&](const char* mode_name, TColor probe::*expected) {
        for (const probe& p : probes)
            EXPECT_EQ(pixel_at(box(), p.x, p.y), ColorToRGB(p.*expected))
                << mode_name << " at " << p.x << "," << p.y;
    };
    check("editing", &probe::editing);
    press(true);
    check("upper held", &probe::up_held);
    release(true);
    press(false);
    check("lower held", &probe::down_held);
    release(false);
    vcl::testing::pointer_leave(fe);
    check("resting", &probe::resting);
    vcl::testing::save_picture(form, std::string(std::getenv("TARVEX_TEST_ARTIFACTS")) +
                                         "/float_edit_resting_buttons.png");
}

// The resting display as the two fields and texts would be drawn by hand: the integer part and a
// comma ending 2 pixels left of the fraction field, the two decimals at its left edge.
QImage expected_display(TFloatEdit* fe, const std::string& integer, const std::string& fraction) {
    TPaintBox* box = fe->display_box();
    const int w = box->Width(), h = box->Height();
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(w, h);
    TCanvas* c = b.Canvas();
    c->Font()->Assign(*fe->edit()->Font());
    const int fw = c->TextWidth("00") + 6;
    const int top = (h - c->TextHeight(integer)) / 2;
    c->Brush()->SetColor(0xFEE3CE);
    c->FillRect(Rect(0, 0, w - fw, h));
    c->TextOut(w - fw - 2 - c->TextWidth(integer), top, integer);
    c->Brush()->SetColor(0xE9CFBA);
    c->FillRect(Rect(w - fw - 2, 0, w, h));
    c->TextOut(w - fw, top, fraction);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor p = c->Pixel(x, y);
            img.setPixel(x, y, qRgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
        }
    return img;
}

TEST_F(FloatEditTest, RestingDisplayShowsTheIntegerPartAndTwoDecimals) {
    DecimalSeparator = '.';
    fe->setMinValue(-10);
    const std::tuple<float, const char*, const char*> cases[] = {
        {12.5f, "12,", "50"}, {0.999f, "1,", "00"}, {-1.25f, "-1,", "25"}, {-0.5f, "-0,", "50"}};
    for (const auto& [value, integer, fraction] : cases) {
        fe->setValue(value);
        const QImage want = expected_display(fe, integer, fraction);
        // The box lies one pixel beyond its panel on every side.
        const QImage shown =
            fe->display_panel()->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), want.size() - QSize(2, 2));
        EXPECT_EQ(shown, want.copy(1, 1, shown.width(), shown.height())) << value;
    }
}

TEST(FloatEditRegistration, PalettePagePlus) {
    Floatedit::Register();
    const auto& all = RegisteredComponents();
    EXPECT_NE(
        std::find(all.begin(), all.end(), std::make_pair(std::string("Plus"), std::string("TFloatEdit"))),
        all.end());
}

} // namespace
