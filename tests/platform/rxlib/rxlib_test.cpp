// The RX clock's text and self-update, and the number edit's filtering, range and zero display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/rxlib/curredit.h"
#include "platform/rxlib/rxclock.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"

namespace {

class RxTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 200, 100);
    }
    // Only the form is freed here; the controls the tests create with form as owner are never
    // freed separately.
    void TearDown() override { TObject::Free(form); }
    void show() {
        form->Show();
        // Stops the test if the widget is not exposed in time, since the grabs and focus changes
        // below need it on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    }
    TForm* form = nullptr;
};

TEST_F(RxTest, ClockShowsHoursWithoutLeadingZeroAndSecondsOnRequest) {
    auto* clock = new TRxClock(form);
    clock->SetParent(form);
    SYSTEMTIME now{};
    now.wHour = 7;
    now.wMinute = 5;
    now.wSecond = 9;
    // Captures now by reference, so later changes to now show up in the next TimeText.
    clock->time_source = [&](SYSTEMTIME& t) { t = now; };
    // The hour has no leading zero, and minutes and seconds keep two digits.
    EXPECT_EQ(clock->TimeText(), "7:05:09");
    clock->SetShowSeconds(false);
    EXPECT_EQ(clock->TimeText(), "7:05");
    now.wHour = 23;
    now.wMinute = 59;
    EXPECT_EQ(clock->TimeText(), "23:59");
}

TEST_F(RxTest, ClockRepaintsItselfWhenTheMinuteChanges) {
    auto* clock = new TRxClock(form);
    clock->SetParent(form);
    clock->SetBounds(0, 0, 89, 17);
    clock->SetShowSeconds(false);
    clock->SetColor(clWhite);
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-14);
    clock->SetFont(&f);
    SYSTEMTIME now{};
    now.wHour = 1;
    clock->time_source = [&](SYSTEMTIME& t) { t = now; };
    show();
    auto image = [&] { return clock->widget()->grab().toImage(); };
    // The grab can be null until the widget has painted once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !image().isNull(); }));
    const QImage before = image();
    now.wHour = 8;
    now.wMinute = 48;
    // The test never repaints the clock, so only the clock's own update can change the grab from
    // 1:00 to 8:48 within 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return image() != before; }, 10000));
}

TEST_F(RxTest, CalcEditTakesDigitsOnlyAndKeepsItsRangeOnExit) {
    auto* e = new TRxCalcEdit(form);
    e->SetParent(form);
    e->SetDecimalPlaces(0);
    e->SetMaxValue(300);
    e->SetZeroEmpty(false);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(40);
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    show();
    e->SetFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Focused(); }));
    // Only the digits 3, 5 and 0 are kept; the letter, minus and point are dropped.
    QTest::keyClicks(e->widget(), "3a5-0.");
    EXPECT_EQ(e->Text(), "350");
    other->SetFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->Focused(); }));
    // Losing focus brings 350 down to MaxValue 300.
    EXPECT_EQ(e->Text(), "300");
    EXPECT_EQ(e->AsInteger(), 300);
    e->SetValue(0);
    EXPECT_EQ(e->Text(), "0");
    // Five matches one change per accepted digit, one for the clamp to 300 and one for
    // SetValue(0).
    EXPECT_EQ(changes, 5);
    e->SetZeroEmpty(true);
    e->SetValue(0);
    // With ZeroEmpty set, a zero value shows as empty text.
    EXPECT_EQ(e->Text(), "");
}

} // namespace
