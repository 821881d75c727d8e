// The rounded bevel, the progress ruler and the drawn calendar on a shown form: the round frame's
// arcs and lines pixel by pixel, the standard shapes as the standard bevel draws them, the ruler's
// thumb positions and marks, and the calendar handing every cell to its handler.

#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

#include <set>
#include <tuple>
#include <utility>

#include "console/controls/bevel_xp.h"
#include "console/controls/calendar_bg.h"
#include "console/controls/progress_ruler.h"

namespace {

using vcl_test::pixel;
using vcl_test::WindowTest;

// The form is filled with this colour so that any pixel still equal to it is one a control left
// unpainted; marked() and every "background" probe below depend on it.
constexpr TColor background = clGreen;

// Each control made by place() is owned by and parented to a 400 x 300 form, so it goes away with
// the form and needs no cleanup of its own.
class OwnControlsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->SetBounds(0, 0, 400, 300);
        form->SetColor(background);
    }
    // Crops the grabbed client area to the control's bounds, so probe coordinates are relative to
    // the control; for a bevel at (10, 10), pixel (0, 0) is client pixel (10, 10).
    QImage picture(TControl* c) { return grab_client().copy(c->Left(), c->Top(), c->Width(), c->Height()); }
    template <class C> C* place(int l, int t, int w, int h) {
        auto* c = new C(form);
        c->SetParent(form);
        c->SetBounds(l, t, w, h);
        return c;
    }
};

// Every pixel of the picture that differs from the background.
std::set<std::pair<int, int>> marked(const QImage& img) {
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pixel(img, x, y) != background) points.insert({x, y});
    return points;
}

TEST_F(OwnControlsTest, RoundFrameLinesAndArcs) {
    auto* bevel = place<TBevelXP>(10, 10, 40, 30);
    // The round frame draws with the bevel's own colour, so red marks its lines and arcs apart
    // from the highlight and the green background.
    bevel->SetShapeXP(TBevelShapeXP::bsRoundFrame);
    bevel->SetColor(clRed);
    show();
    const QImage img = picture(bevel);
    const int w = 40, h = 30;
    // The top-left arc, centre (6, 6), radius 6, from -90 degrees a quarter turn on.
    for (auto [x, y] :
         {std::pair{6, 0}, {5, 0}, {4, 0}, {3, 1}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}, {0, 6}})
        EXPECT_EQ(pixel(img, x, y), clRed) << x << "," << y;
    // Pixels outside the arc, such as the corner and the points just inside the curve, stay
    // background, so the corner really is rounded and not squared off.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {3, 0}, {0, 3}, {2, 2}, {1, 1}})
        EXPECT_EQ(pixel(img, x, y), background) << x << "," << y;
    const TColor highlight = ColorToRGB(clBtnHighlight);
    struct line_probe {
        int x, y;
        TColor colour;
    };
    // Each straight edge is a red line with a highlight line one pixel below or to its right: y 0
    // and 1 on top, h-2 and h-1 at the bottom, x 0 and 1 on the left, w-2 and w-1 on the right.
    // Interior points stay background because the frame is never filled.
    const line_probe lines[] = {
        {20, 0, clRed},         {w - 8, 0, clRed},    {20, h - 2, clRed},     {0, 15, clRed},
        {w - 2, 15, clRed},     {20, 1, highlight},   {20, h - 1, highlight}, {1, 15, highlight},
        {w - 1, 15, highlight}, {20, 15, background}, {2, 15, background},    {20, 2, background},
    };
    for (const line_probe& p : lines)
        EXPECT_EQ(pixel(img, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(OwnControlsTest, StandardShapesAreTheStandardBevelsAndIgnoreTheColour) {
    auto* xp = place<TBevelXP>(10, 10, 40, 30);
    auto* standard = place<TBevel>(60, 10, 40, 30);
    show();
    // Pairs each of the bevel's standard shapes with the stock bevel shape it must reproduce pixel
    // for pixel.
    const std::pair<TBevelShapeXP, TBevelShape> shapes[] = {
        {TBevelShapeXP::bsBox, bsBox},           {TBevelShapeXP::bsFrame, bsFrame},
        {TBevelShapeXP::bsTopLine, bsTopLine},   {TBevelShapeXP::bsBottomLine, bsBottomLine},
        {TBevelShapeXP::bsLeftLine, bsLeftLine}, {TBevelShapeXP::bsRightLine, bsRightLine},
        {TBevelShapeXP::bsSpacer, bsSpacer},
    };
    // Style and shape are set on both bevels before either is grabbed, so each comparison is made
    // with both in the same state.
    for (TBevelStyle style : {bsLowered, bsRaised})
        for (const auto& [mine, theirs] : shapes) {
            xp->SetStyle(style);
            standard->SetStyle(style);
            xp->SetShapeXP(mine);
            standard->SetShape(theirs);
            xp->SetColor(clRed);
            const QImage first = picture(xp);
            EXPECT_EQ(first, picture(standard)) << int(theirs) << " style " << int(style);
            // Drawing with another colour must give the same picture as before, so only the round
            // frame uses the colour.
            xp->SetColor(clBlue);
            EXPECT_EQ(picture(xp), first) << int(theirs);
            // Every shape except the spacer marks at least one pixel, and the spacer marks none.
            EXPECT_EQ(marked(first).empty(), theirs == bsSpacer) << int(theirs);
        }
}

// Pixels drawn red become blue and every other pixel stays the same, so the highlight lines and
// the background ignore the colour.
TEST_F(OwnControlsTest, ColourChangesOnlyTheRoundFramesPixels) {
    auto* bevel = place<TBevelXP>(10, 10, 40, 30);
    bevel->SetShapeXP(TBevelShapeXP::bsRoundFrame);
    show();
    bevel->SetColor(clRed);
    const QImage red = picture(bevel);
    bevel->SetColor(clBlue);
    const QImage blue = picture(bevel);
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x)
            if (pixel(red, x, y) == clRed)
                EXPECT_EQ(pixel(blue, x, y), clBlue) << x << "," << y;
            else
                EXPECT_EQ(pixel(blue, x, y), pixel(red, x, y)) << x << "," << y;
}

// A bevel that counts its paints.
class counted_bevel : public TBevelXP {
public:
    using TBevelXP::TBevelXP;
    int paints = 0;

protected:
    // Counts each paint before drawing as the bevel does, so a test can see whether a setter
    // painted.
    void Paint() override {
        ++paints;
        TBevelXP::Paint();
    }
};

TEST_F(OwnControlsTest, SettingShapeOrColourDrawsTheBevelAtOnce) {
    auto* bevel = place<counted_bevel>(10, 10, 40, 30);
    show();
    // Pending paints from show() are handled first, so the count taken next is stable and only the
    // setters' own paints are added to it.
    QApplication::processEvents();
    const int before = bevel->paints;
    // The count rises at once, without the event loop running, so each setter paints immediately.
    bevel->SetShapeXP(TBevelShapeXP::bsRoundFrame);
    EXPECT_EQ(bevel->paints, before + 1);
    bevel->SetColor(clRed);
    EXPECT_EQ(bevel->paints, before + 2);
    // A box line drawn before is gone under the round frame.
    EXPECT_EQ(pixel(picture(bevel), 0, 0), background);
}

TEST_F(OwnControlsTest, RulerThumbPositions) {
    // The ruler is 104 pixels wide and its thumb's left edge runs from 0 to 100; the default range
    // is 0 to 1440.
    auto* ruler = place<TProgressRuler>(10, 10, 104, 20);
    EXPECT_EQ(ruler->Max(), 1440);
    EXPECT_EQ(ruler->Min(), 0);
    EXPECT_EQ(ruler->Position(), 0);
    struct row {
        int min, max, position, thumb;
    };
    // Thumb = (position - min) * 100 / (max - min), rounded down: 720 of 0..1440 gives 50, 150 of
    // 100..200 gives 50, 1 of 0..3 gives 33. An empty range such as 5..5 gives 0 rather than
    // dividing by zero, and the full int range, a span of 2^32 - 1, still gives 50 for 0.
    const row rows[] = {
        {0, 1440, 0, 0},     {0, 1440, 1440, 100}, {0, 1440, 720, 50},
        {100, 200, 150, 50}, {5, 5, 5, 0},         {-2147483647 - 1, 2147483647, 0, 50},
        {0, 3, 1, 33},
    };
    for (const row& r : rows) {
        ruler->setMIN(r.min);
        ruler->setMAX(r.max);
        ruler->setPOS(r.position);
        EXPECT_EQ(ruler->Position(), r.position) << r.min << ".." << r.max;
        EXPECT_EQ(ruler->thumb_left(), r.thumb) << r.min << ".." << r.max << " at " << r.position;
    }
    // Positions outside the range are ignored; a range that leaves the position behind keeps the
    // thumb at its nearer end.
    ruler->setMIN(0);
    ruler->setMAX(1440);
    ruler->setPOS(1440);
    for (int outside : {-1, 1441})
        ruler->setPOS(outside);
    EXPECT_EQ(ruler->Position(), 1440);
    // Position 1440 is now past the new maximum of 100, so the thumb sits at its right end.
    ruler->setMAX(100);
    EXPECT_EQ(ruler->thumb_left(), 100);
    // The new range 2000..3000 lies above position 1440, so the thumb sits at its left end.
    ruler->setMIN(2000);
    ruler->setMAX(3000);
    EXPECT_EQ(ruler->thumb_left(), 0);
}

TEST_F(OwnControlsTest, RulerMarksAndThumbPixels) {
    auto* ruler = place<TProgressRuler>(10, 10, 104, 20);
    // Position 720 of the default 0..1440 puts the thumb's left edge at 50.
    ruler->setPOS(720); // thumb at 50
    show();
    const QImage img = picture(ruler);
    const TColor shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
    struct probe {
        int x, y;
        TColor colour;
    };
    // The border is shadow on the outer edges with light just inside it. The thumb spans x 50 to
    // 57 with a black outline, light inside, and shadow marks on either side at 49 and 58.
    const probe probes[] = {
        {0, 10, shadow},  {103, 10, shadow}, {20, 0, shadow},   {20, 19, shadow}, {20, 1, shadow},
        {20, 18, shadow}, {20, 10, shadow},  {4, 10, shadow},   {100, 10, light}, {3, 10, light},
        {6, 4, shadow},   {6, 15, shadow},   {6, 16, light},    {6, 3, light},    {7, 5, light},
        {102, 5, shadow}, {98, 5, shadow},   {49, 5, shadow},   {58, 5, shadow},  {50, 5, clBlack},
        {57, 5, clBlack}, {53, 1, clBlack},  {53, 18, clBlack}, {53, 10, light},  {51, 5, light},
    };
    for (const probe& p : probes)
        EXPECT_EQ(pixel(img, p.x, p.y), p.colour) << p.x << "," << p.y;
}

class CalendarTest : public OwnControlsTest {
protected:
    // The date is fixed at 15 March 2024 and the current date is switched off, so cell positions
    // and the selected cell do not depend on the day the test runs.
    template <class C> C* calendar(int l, int t) {
        auto* c = place<C>(l, t, 176, 120);
        c->SetUseCurrentDate(false);
        c->SetYear(2024);
        c->SetMonth(3);
        c->SetDay(15);
        return c;
    }
};

TEST_F(CalendarTest, HandlerGetsEveryCellAndTheCalendarDrawsNoneItself) {
    auto* cal = calendar<TCCalendarBg>(10, 10);
    std::vector<std::tuple<int, int, TRect, TGridDrawState>> cells;
    cal->OnDrawCell = [&](TObject* sender, int col, int row, const TRect& r, TGridDrawState state) {
        EXPECT_EQ(sender, cal);
        cells.emplace_back(col, row, r, state);
        cal->Canvas()->Brush()->SetColor(row == 0 ? clYellow : clNavy);
        cal->Canvas()->FillRect(r);
    };
    show();
    // Cells drawn during show() are discarded, so only the paint made for the grab is counted: 7
    // columns by 7 rows, 49 cells, with row 0 as the fixed header.
    cells.clear();
    const QImage img = picture(cal);
    ASSERT_EQ(cells.size(), 49u);
    for (const auto& [col, row, r, state] : cells) {
        const TRect expected = cal->CellRect(col, row);
        EXPECT_EQ(std::tuple(r.Left, r.Top, r.Right, r.Bottom),
                  std::tuple(expected.Left, expected.Top, expected.Right, expected.Bottom));
        EXPECT_EQ(bool(state & gdFixed), row == 0) << col << "," << row;
        // March 2024 begins on a Friday; weeks from Monday put the 15th in the third row's fifth column.
        EXPECT_EQ(bool(state & gdSelected), col == 4 && row == 3) << col << "," << row;
        // Each pixel of each cell has the handler's fill, so the calendar paints nothing over the
        // cell after calling the handler.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                ASSERT_EQ(pixel(img, x, y), row == 0 ? clYellow : clNavy) << x << "," << y;
    }
}

TEST_F(CalendarTest, WithoutAHandlerItIsTheStandardCalendar) {
    auto* mine = calendar<TCCalendarBg>(10, 10);
    auto* standard = calendar<TCCalendar>(200, 10);
    show();
    EXPECT_EQ(picture(mine), picture(standard));
    int changes = 0;
    mine->OnChange = [&](TObject*) { ++changes; };
    // With weeks starting on Monday, row 4 runs from 18 to 24 March, so column 2, the Wednesday,
    // is the 20th.
    const TRect cell = mine->CellRect(2, 4); // the 20th
    vcl::testing::click(mine, cell.Left + 2, cell.Top + 2);
    EXPECT_EQ(mine->Day(), 20);
    // One click gives exactly one change notification.
    EXPECT_EQ(changes, 1);
}

} // namespace
