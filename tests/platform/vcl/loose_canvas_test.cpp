// Drawing on a graphic control's canvas outside its paint: it shows on the window at once and stays
// until that part of the window is invalidated, clipped to the control wherever the control lies.

#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

#include "platform/vcl/extctrls.h"

namespace {

using vcl_test::pixel;
using vcl_test::WindowTest;

constexpr TColor painted = clNavy;
constexpr TColor drawn = clYellow;

class LooseCanvasTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->SetColor(clGreen);
        box = new TPaintBox(form);
        box->SetParent(form);
        box->SetBounds(20, 20, 40, 30);
        box->OnPaint = [this](TObject*) {
            box->Canvas()->Brush()->SetColor(painted);
            box->Canvas()->FillRect(Rect(0, 0, box->Width(), box->Height()));
        };
    }
    // Draws outside the paint: a filled square at (x, y) of the box.
    void draw_square(int x, int y, int size) {
        TCanvas* c = box->Canvas();
        c->Brush()->SetColor(drawn);
        c->FillRect(Rect(x, y, x + size, y + size));
    }
    TPaintBox* box = nullptr;
};

TEST_F(LooseCanvasTest, DrawingShowsAndStaysUntilTheControlIsInvalidated) {
    show();
    draw_square(5, 5, 10);
    QImage img = grab_client();
    EXPECT_EQ(pixel(img, 25, 25), drawn);
    EXPECT_EQ(pixel(img, 35, 35), painted);
    // A paint of the window for another reason leaves it there.
    client()->repaint();
    EXPECT_EQ(pixel(grab_client(), 25, 25), drawn);
    box->Invalidate();
    EXPECT_EQ(pixel(grab_client(), 25, 25), painted);
}

TEST_F(LooseCanvasTest, DrawingBeforeAnInvalidationIsOverByTheNextPaint) {
    show();
    draw_square(0, 0, 40);
    box->Invalidate();
    EXPECT_EQ(pixel(grab_client(), 25, 25), painted);
}

TEST_F(LooseCanvasTest, DrawingIsClippedToTheControlAlsoWhereItReachesPastItsParent) {
    box->SetBounds(-5, -5, 20, 20);
    show();
    draw_square(-10, -10, 40);
    const QImage img = grab_client();
    EXPECT_EQ(pixel(img, 0, 0), drawn);
    EXPECT_EQ(pixel(img, 14, 14), drawn);
    EXPECT_EQ(pixel(img, 15, 15), clGreen);
    EXPECT_EQ(pixel(img, 15, 0), clGreen);
}

TEST_F(LooseCanvasTest, WithoutAShownWindowTheCanvasDrawsNowhere) {
    auto* orphan = new TPaintBox(form);
    ASSERT_NE(orphan->Canvas(), nullptr);
    orphan->Canvas()->FillRect(Rect(0, 0, 10, 10));
    EXPECT_GT(orphan->Canvas()->TextWidth("00"), 0);
    draw_square(0, 0, 40);
    show();
    EXPECT_EQ(pixel(grab_client(), 25, 25), painted);
    TObject::Free(orphan);
}

TEST_F(LooseCanvasTest, AControlThatGoesTakesItsPendingDrawingWithIt) {
    show();
    draw_square(0, 0, 40);
    TObject::Free(box);
    box = nullptr;
    EXPECT_EQ(pixel(grab_client(), 25, 25), clGreen);
}

} // namespace
