// The standard bevel's shapes pixel by pixel, and the month calendar's cells, date and selection.

#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

#include "platform/vcl/bevel.h"
#include "platform/vcl/calendar.h"

namespace {

using vcl_test::pixel;
using vcl_test::WindowTest;

// The 20 by 16 bevel sits at (10, 10) on a green form, and each probe is measured from the bevel's
// own top-left corner.
TEST_F(WindowTest, BevelShapesInBothStyles) {
    form->SetColor(clGreen);
    auto* bevel = new TBevel(form);
    bevel->SetParent(form);
    bevel->SetBounds(10, 10, 20, 16);
    EXPECT_EQ(bevel->Shape(), bsBox);
    EXPECT_EQ(bevel->Style(), bsLowered);
    show();
    // Shadow and highlight are system colour references; ColorToRGB resolves them so they can be
    // compared with the grabbed pixels.
    const TColor s = ColorToRGB(clBtnShadow), l = ColorToRGB(clBtnHighlight), g = clGreen;
    struct probe {
        int x, y;
        TColor lowered; // raised swaps shadow and highlight
    };
    // With a height of 16 and a width of 20, the bottom edge is row 15 and the right edge is
    // column 19; bsFrame draws two lines per edge, such as shadow at row 14 and highlight at row
    // 15.
    const std::pair<TBevelShape, std::vector<probe>> shapes[] = {
        {bsBox, {{5, 0, s}, {0, 5, s}, {5, 15, l}, {19, 5, l}, {5, 5, g}}},
        {bsFrame,
         {{5, 0, s},
          {5, 1, l},
          {0, 5, s},
          {1, 5, l},
          {5, 14, s},
          {5, 15, l},
          {18, 5, s},
          {19, 5, l},
          {5, 5, g}}},
        {bsTopLine, {{5, 0, s}, {5, 1, l}, {5, 2, g}, {19, 0, s}}},
        {bsBottomLine, {{5, 14, s}, {5, 15, l}, {5, 13, g}}},
        {bsLeftLine, {{0, 5, s}, {1, 5, l}, {2, 5, g}}},
        {bsRightLine, {{18, 5, s}, {19, 5, l}, {17, 5, g}}},
        {bsSpacer, {{0, 0, g}, {19, 15, g}, {5, 5, g}}},
    };
    for (TBevelStyle style : {bsLowered, bsRaised})
        for (const auto& [shape, probes] : shapes) {
            bevel->SetShape(shape);
            bevel->SetStyle(style);
            // The image is grabbed after each setter call, so SetShape and SetStyle must repaint
            // by themselves.
            const QImage img = grab_client();
            for (const probe& p : probes) {
                // For bsRaised a probe that expects shadow must see highlight and the reverse,
                // while green stays green.
                const TColor want = style == bsLowered ? p.lowered
                                    : p.lowered == s   ? l
                                    : p.lowered == l   ? s
                                                       : g;
                EXPECT_EQ(pixel(img, 10 + p.x, 10 + p.y), want)
                    << "shape " << int(shape) << " style " << int(style) << " at " << p.x << "," << p.y;
            }
        }
}

// Fixes the calendar on 15 March 2024 and counts OnChange events; the handler is attached last, so
// the setup's own date changes are not counted.
class CalendarGrid : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        cal = new TCCalendar(form);
        cal->SetParent(form);
        cal->SetBounds(0, 0, 176, 120);
        // Without this, the calendar could replace the date set below with today's date.
        cal->SetUseCurrentDate(false);
        cal->SetYear(2024);
        cal->SetMonth(3);
        cal->SetDay(15);
        cal->OnChange = [this](TObject*) { ++changes; };
    }
    // The texts of one row.
    std::vector<std::string> row(int r) const {
        std::vector<std::string> texts;
        for (int c = 0; c < 7; ++c)
            texts.push_back(cal->CellText(c, r));
        return texts;
    }
    TCCalendar* cal = nullptr;
    int changes = 0;
};

TEST_F(CalendarGrid, MonthLaysOutFromItsFirstWeekday) {
    using texts = std::vector<std::string>;
    // March 2024 begins on a Friday and has 31 days.
    EXPECT_EQ(row(0), (texts{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    // The default week starts on Monday, so Friday the 1st falls in column 4.
    EXPECT_EQ(row(1), (texts{"", "", "", "", "1", "2", "3"}));
    EXPECT_EQ(row(5), (texts{"25", "26", "27", "28", "29", "30", "31"}));
    // Four blanks and 31 days fill exactly 35 cells, which is rows 1 to 5, so row 6 stays empty.
    EXPECT_EQ(row(6), (texts(7, "")));
    cal->SetStartOfWeek(0);
    EXPECT_EQ(row(0)[0], "Sun");
    // When the week starts on Sunday, Friday moves to column 5.
    EXPECT_EQ(row(1), (texts{"", "", "", "", "", "1", "2"}));
    // April 2024 begins on a Monday: in the first column of the second row.
    cal->SetStartOfWeek(1);
    cal->SetMonth(4);
    EXPECT_EQ(row(1), (texts{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(CalendarGrid, DateChangesKeepTheDayInTheMonthAndFireOnChange) {
    // The day 31 is clamped to 29 in leap February and then to 28 in 2023. That is three changes,
    // and SetDay(28) on a day that is already 28 fires nothing.
    cal->SetDay(31);
    cal->SetMonth(2);
    EXPECT_EQ(cal->Day(), 29);
    cal->SetYear(2023);
    EXPECT_EQ(cal->Day(), 28);
    cal->SetDay(28);
    EXPECT_EQ(changes, 3);
}

TEST_F(CalendarGrid, PressAndArrowsSelectDaysUnlessReadOnly) {
    show();
    // With a Monday start, row 4 holds the 18th to the 24th, so column 2 is the 20th. Row 0 is the
    // weekday header, and cell (0, 1) is a blank before the 1st.
    const TRect twentieth = cal->CellRect(2, 4), header = cal->CellRect(2, 0), empty = cal->CellRect(0, 1);
    vcl::testing::click(cal, twentieth.Left + 3, twentieth.Top + 3);
    EXPECT_EQ(cal->Day(), 20);
    for (const TRect& r : {header, empty})
        vcl::testing::click(cal, r.Left + 3, r.Top + 3);
    EXPECT_EQ(cal->Day(), 20);
    // Right goes to the 21st and down adds a week, giving the 28th.
    vcl::testing::key(cal, VK_RIGHT);
    vcl::testing::key(cal, VK_DOWN);
    EXPECT_EQ(cal->Day(), 28);
    vcl::testing::key(cal, VK_DOWN); // the 35th is no day
    EXPECT_EQ(cal->Day(), 28);
    cal->SetReadOnly(true);
    vcl::testing::click(cal, twentieth.Left + 3, twentieth.Top + 3);
    vcl::testing::key(cal, VK_LEFT);
    EXPECT_EQ(cal->Day(), 28);
    // Only the click on the 20th and the two arrow moves changed the day; nothing happens while
    // the calendar is read-only.
    EXPECT_EQ(changes, 3);
}

} // namespace
