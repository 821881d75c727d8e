/*
 * Tests text drawing on a 120 x 60 bitmap canvas and the GDI-style calls that reach the same
 * pixels through the canvas handle. canvas_fixture gives every test a black 24-bit bitmap, an
 * 11-point bold white Arial and a clear brush. clear() repaints the whole bitmap, and ink() finds
 * where non-background pixels landed. The tests compare glyph positions with text extents, colours
 * under opaque and transparent background modes, and PolyTextOutA against separate TextOutA calls.
 * They also check failures on null or empty contexts and the row order StretchDIBits reads from a
 * bottom-up DIB.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/vcl/graphics.h"
#include "platform/vcl/text_codec.h"

namespace {

struct canvas_fixture : ::testing::Test {
    TBitmap bitmap;
    TCanvas* c = nullptr;

    void SetUp() override {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(120, 60);
        c = bitmap.Canvas();
        clear(clBlack);
        c->Font()->SetName("Arial");
        c->Font()->SetSize(11);
        c->Font()->SetStyle(TFontStyles() << fsBold);
        c->Font()->SetColor(clWhite);
        // With bsClear the text cell is not filled, so ink() sees only glyph pixels and not a
        // background rectangle.
        c->Brush()->SetStyle(bsClear);
    }
    // Saves the brush and restores it afterwards, so the bsClear style from SetUp survives each
    // clear.
    void clear(TColor color) {
        TBrush saved;
        saved.Assign(*c->Brush());
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(color);
        c->FillRect(Rect(0, 0, 120, 60));
        c->Brush()->Assign(saved);
    }
    // Starts from an inverted rectangle so the first differing pixel sets all four edges; Right
    // and Bottom are exclusive, so a single pixel at (12, 7) gives {12, 7, 13, 8}. If nothing
    // differs, the inverted rectangle comes back unchanged.
    TRect ink(TColor background) {
        TRect r{1000, 1000, -1, -1};
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                if (bitmap.Canvas()->Pixel(x, y) != background)
                    r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                         std::max(r.Bottom, y + 1)};
        return r;
    }
};

TEST(CodePage, CyrillicBytesBecomeCyrillicLetters) {
    // The literal is split because a hex escape takes every following hex digit, and C is one;
    // kept together, the C would join the last byte's escape.
    EXPECT_EQ(vcl::from_cp1251("\xC0\xFF\xA8\xB8"
                               "C"),
              QString::fromUtf8("АяЁёC"));
    EXPECT_EQ(vcl::native_path("camera\\virtualcam\\virtual.jpg"), "camera/virtualcam/virtual.jpg");
}

TEST_F(canvas_fixture, ArialResolvesToMetricCompatibleCellHeights) {
    // Arial at 15 px (11 pt at 96 dpi) has a cell of 14 above and 3 below the baseline.
    EXPECT_EQ(c->TextHeight("0"), 17);
    c->Font()->SetSize(35);
    EXPECT_EQ(c->TextHeight("0"), 53);
    // Only the ordering is checked for widths, not exact pixel counts.
    EXPECT_GT(c->TextWidth("00"), c->TextWidth("0"));
}

TEST_F(canvas_fixture, TextCellStartsAtTheGivenTopLeftCorner) {
    // All ink must lie inside the cell whose top-left corner is the point passed to TextOut.
    c->TextOut(10, 5, "H");
    TRect a = ink(clBlack);
    TSize cell = c->TextExtent("H");
    EXPECT_GE(a.Left, 10);
    EXPECT_GE(a.Top, 5);
    EXPECT_LE(a.Right, 10 + cell.cx);
    EXPECT_LE(a.Bottom, 5 + cell.cy);
    clear(clBlack);
    c->TextOut(30, 20, "H");
    TRect b = ink(clBlack);
    // Moving the origin by (20, 15) must move the ink by exactly that much, so the placement has
    // no offset that depends on position.
    EXPECT_EQ(b.Left - a.Left, 20);
    EXPECT_EQ(b.Top - a.Top, 15);
}

TEST_F(canvas_fixture, ContextCallsUseItsColourAndBackgroundMode) {
    HDC dc = c->Handle();
    ASSERT_NE(dc, nullptr);
    // In OPAQUE mode the whole cell is filled with the background colour, so even the corner
    // pixel, outside the glyph, turns blue.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(dc, 0, 0, "\xC4", 1)); // Д
    EXPECT_EQ(c->Pixel(0, 0), clBlue);          // the cell's corner is background
    bool red = false;
    // Scans the top-left 15 x 17 pixels; 17 is the cell height that the 11-point font is shown to
    // have above.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 15; ++x)
            red |= c->Pixel(x, y) == clRed;
    EXPECT_TRUE(red);

    clear(clBlack);
    // SetBkMode returns the previous mode, so OPAQUE is expected here. The corner then keeps the
    // cleared black.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    TextOutA(dc, 0, 0, "\xC4", 1);
    EXPECT_EQ(c->Pixel(0, 0), clBlack);

    // A new font colour reaches the context the next time the canvas hands it out.
    c->Font()->SetColor(clLime);
    dc = c->Handle();
    clear(clBlack);
    TextOutA(dc, 0, 0, "\xC4", 1);
    bool lime = false;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 15; ++x)
            lime |= c->Pixel(x, y) == clLime;
    EXPECT_TRUE(lime);
}

TEST_F(canvas_fixture, PolyTextOutDrawsEachEntryLikeTextOut) {
    const char* text = "\xD1\xCA\x31: 72";
    // n counts the seven bytes of text; the \x31 escape ends at the colon, which is not a hex
    // digit.
    int n = 7;
    HDC dc = c->Handle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(200, 200, 200));
    POLYTEXTA entries[2] = {};
    // Field order is x, y, byte count, string, flags, clip rectangle, spacing array: no flags, no
    // clip rectangle and default spacing.
    entries[0] = {3, 4, UINT(n), text, 0, {}, nullptr};
    entries[1] = {40, 30, UINT(n), text, 0, {}, nullptr};
    ASSERT_TRUE(PolyTextOutA(dc, entries, 2));
    TBitmap expected;
    // Snapshot of the PolyTextOutA result, compared pixel by pixel with two TextOutA calls at the
    // same points.
    expected.Assign(&bitmap);
    clear(clBlack);
    TextOutA(dc, 3, 4, text, n);
    TextOutA(dc, 40, 30, text, n);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(c->Pixel(x, y), expected.Canvas()->Pixel(x, y)) << x << "," << y;
}

TEST(GdiCalls, NullContextAndBadArgumentsFail) {
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "a", 1));
    EXPECT_EQ(SetBkMode(nullptr, TRANSPARENT), 0);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_FALSE(PolyTextOutA(nullptr, nullptr, 1));
    TCanvas canvas;
    // A null string with a non-zero count fails even though the context itself is usable.
    EXPECT_FALSE(TextOutA(canvas.Handle(), 0, 0, nullptr, 3));
    // A canvas without memory draws nothing and fails nothing.
    EXPECT_TRUE(TextOutA(canvas.Handle(), 0, 0, "a", 1));
    EXPECT_EQ(GetObjectA(nullptr, sizeof(DIBSECTION), nullptr), 0);
    EXPECT_EQ(GetObjectA(canvas.Handle(), sizeof(DIBSECTION), nullptr), 0);
}

} // namespace

namespace {

TEST(GdiCalls, StretchDibitsCountsBottomUpSourceRowsFromTheBottom) {
    // A 2 x 3 bottom-up DIB: rows in memory bottom first, coloured 1, 2, 3 from the bottom.
    BITMAPINFO info{};
    // Header fields: size 40, width 2, height 3 (positive, so rows are bottom-up), one plane, 24
    // bits, uncompressed, 24 bytes of image. Each row is 2 x 3 = 6 bytes padded to 8, which is why
    // the blue byte of pixel x in row r is at r * 8 + x * 3.
    info.bmiHeader = {40, 2, 3, 1, 24, BI_RGB, 24, 0, 0, 0, 0};
    std::vector<BYTE> bits(24, 0);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 2; ++x)
            bits[std::size_t(row * 8 + x * 3)] = BYTE(row + 1); // blue channel
    TBitmap page;
    page.SetPixelFormat(pf32bit);
    page.SetSize(4, 4);
    HDC dc = page.Canvas()->Handle();
    EXPECT_EQ(vcl::canvas_of(dc), page.Canvas());
    // The lower two rows, doubled in height, at the page's top-left.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 4, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(page.Canvas()->Pixel(0, 0), TColor(0x020000));
    EXPECT_EQ(page.Canvas()->Pixel(1, 3), TColor(0x010000));
    // A raster operation of 0 is refused, and so is an 8-bit header, which would need a colour
    // table.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, 0), 0);
    info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
}

} // namespace
