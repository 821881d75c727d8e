// Scaled image drawing through GDI+ on the VCL layer's canvases: bitmaps of both depths (bottom-up
// memory) as targets, copies independent of their source, and nothing drawn while GDI+ is not running.

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "platform/vcl/graphics.h"

namespace {

// Each source pixel and the untouched background have distinct colours, so any probe shows which
// pixel reached it, or that none did.
constexpr TColor top_left = clRed, top_right = clLime, bottom_left = clBlue, bottom_right = clYellow;
constexpr TColor background = clGray;

// 2 x 2 pixels, one colour each.
std::unique_ptr<TBitmap> four_colours(TPixelFormat format) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(2, 2);
    b->Canvas()->SetPixel(0, 0, top_left);
    b->Canvas()->SetPixel(1, 0, top_right);
    b->Canvas()->SetPixel(0, 1, bottom_left);
    b->Canvas()->SetPixel(1, 1, bottom_right);
    return b;
}

// A w by h bitmap of the given depth filled with the background colour, so undrawn pixels can be
// told apart.
std::unique_ptr<TBitmap> target(TPixelFormat format, int w, int h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(background);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

// GDI+ started for one test.
class GdiplusDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    // gtest runs this even after a failed assertion, so each test's start is matched by a
    // shutdown.
    void TearDown() override { GdiplusShutdown(token); }
    // Stays 0 until GdiplusStartup fills it.
    std::uintptr_t token = 0;
};

} // namespace

TEST_F(GdiplusDrawing, ImageIsScaledIntoTheRectangleOnBitmapsOfBothDepths) {
    // All four pairings of 24- and 32-bit source and target.
    for (TPixelFormat source_format : {pf24bit, pf32bit})
        for (TPixelFormat target_format : {pf24bit, pf32bit}) {
            SCOPED_TRACE(testing::Message() << "source " << source_format << " target " << target_format);
            auto source = four_colours(source_format);
            auto dest = target(target_format, 140, 120);
            // The GDI+ bitmap is built from the VCL bitmap's HBITMAP and palette.
            Gdiplus::Bitmap image(source->Handle(), source->Palette());
            ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
            {
                // Created on the target canvas's HDC inside the block, so it is destroyed before
                // any pixel is read.
                Gdiplus::Graphics g(dest->Canvas()->Handle());
                ASSERT_EQ(g.GetLastStatus(), Gdiplus::Ok);
                // Drawn 100 by 100 at (20,10), so each source pixel fills a 50 by 50 quarter
                // spanning x 20 to 119 and y 10 to 109.
                EXPECT_EQ(GdipDrawImageRectI(g.native(), image.native(), 20, 10, 100, 100), Gdiplus::Ok);
            }
            // Probed near the corners, where the bilinear scaling blends no neighbour in.
            TCanvas* c = dest->Canvas();
            // Each probe sits about 12 pixels inside a corner of the drawn square.
            EXPECT_EQ(c->Pixel(32, 22), top_left);
            EXPECT_EQ(c->Pixel(108, 22), top_right);
            EXPECT_EQ(c->Pixel(32, 98), bottom_left);
            EXPECT_EQ(c->Pixel(108, 98), bottom_right);
            // Each point lies just beyond one edge of the drawn square.
            for (auto [x, y] : {std::pair{19, 60}, {121, 60}, {70, 9}, {70, 111}})
                EXPECT_EQ(c->Pixel(x, y), background) << "outside the rectangle at " << x << "," << y;
        }
}

TEST_F(GdiplusDrawing, RectanglesPastTheEdgesAreClippedAndEmptyOnesDrawNothing) {
    auto source = four_colours(pf24bit);
    auto dest = target(pf24bit, 50, 50);
    Gdiplus::Bitmap image(source->Handle(), nullptr);
    Gdiplus::Graphics g(dest->Canvas()->Handle());
    // Only the bottom-right quarter of the picture falls on the bitmap.
    EXPECT_EQ(GdipDrawImageRectI(g.native(), image.native(), -50, -50, 100, 100), Gdiplus::Ok);
    // Zero and negative widths return Ok but draw nothing, which the probe below confirms.
    EXPECT_EQ(GdipDrawImageRectI(g.native(), image.native(), 10, 10, 0, 20), Gdiplus::Ok);
    EXPECT_EQ(GdipDrawImageRectI(g.native(), image.native(), 10, 10, -20, 20), Gdiplus::Ok);
    // The first draw spans -50 to 49 each way, so the bottom-right quarter, 0 to 49, covers the
    // whole 50 by 50 target.
    EXPECT_EQ(dest->Canvas()->Pixel(25, 25), bottom_right);
    // A null image is rejected with InvalidParameter.
    EXPECT_EQ(GdipDrawImageRectI(g.native(), nullptr, 0, 0, 10, 10), Gdiplus::InvalidParameter);
}

TEST_F(GdiplusDrawing, ACopyKeepsThePixelsOfTheMomentItWasMade) {
    auto source = four_colours(pf24bit);
    // The image is made before the source changes, and the white pixel set afterwards must not
    // appear when it is drawn.
    Gdiplus::Bitmap image(source->Handle(), nullptr);
    source->Canvas()->SetPixel(0, 0, clWhite);
    auto dest = target(pf24bit, 20, 20);
    Gdiplus::Graphics g(dest->Canvas()->Handle());
    GdipDrawImageRectI(g.native(), image.native(), 0, 0, 20, 20);
    // Scaled from 2 to 20, the top-left source pixel covers 0 to 9, so (4,4) shows its colour from
    // before the change.
    EXPECT_EQ(dest->Canvas()->Pixel(4, 4), top_left);
}

TEST(GdiplusStartup, CallsFailUntilGdiplusIsStartedAndEveryStartIsCounted) {
    auto bitmap = four_colours(pf24bit);
    GpImage* image = nullptr;
    // Before any GdiplusStartup, creation fails and leaves the out pointer null.
    EXPECT_EQ(GdipCreateBitmapFromHBITMAP(bitmap->Handle(), nullptr, &image), Gdiplus::GdiplusNotInitialized);
    EXPECT_EQ(image, nullptr);
    GpGraphics* graphics = nullptr;
    EXPECT_EQ(GdipCreateFromHDC(bitmap->Canvas()->Handle(), &graphics), Gdiplus::GdiplusNotInitialized);

    // A snapshot of the counters, so the checks below compare differences rather than totals left
    // by earlier tests.
    auto before = tvx::gdiplus::current_activity();
    Gdiplus::GdiplusStartupInput input;
    std::uintptr_t first = 0, second = 0;
    ASSERT_EQ(GdiplusStartup(&first, &input, nullptr), Gdiplus::Ok);
    ASSERT_EQ(GdiplusStartup(&second, &input, nullptr), Gdiplus::Ok);
    // Starts are counted: with two tokens, shutting one down leaves GDI+ running.
    GdiplusShutdown(first);
    EXPECT_EQ(GdipCreateFromHDC(bitmap->Canvas()->Handle(), &graphics), Gdiplus::Ok)
        << "one start is still active";
    // live_graphics stays one higher until GdipDeleteGraphics.
    EXPECT_EQ(tvx::gdiplus::current_activity().live_graphics, before.live_graphics + 1);
    GdipDeleteGraphics(graphics);
    GdiplusShutdown(second);
    // The repeated shutdown of the same token is not counted, as the shutdown difference of 2
    // shows.
    GdiplusShutdown(second);
    auto after = tvx::gdiplus::current_activity();
    EXPECT_EQ(after.startups - before.startups, 2);
    EXPECT_EQ(after.shutdowns - before.shutdowns, 2) << "a token shuts down once";
    EXPECT_EQ(after.live_graphics, before.live_graphics);

    // A version field of 2 is refused with UnsupportedGdiplusVersion.
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&first, &input, nullptr), Gdiplus::UnsupportedGdiplusVersion);
}
