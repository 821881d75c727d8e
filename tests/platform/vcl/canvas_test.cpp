/*
 * Tests TCanvas drawing on 24- and 32-bit TBitmaps: rectangle edges, stretched and plain copies
 * clipped at the canvas borders, per-thread lock counting, and font size to height conversion.
 * make_bitmap gives each drawing test a filled 24-bit canvas so untouched pixels have a known
 * colour.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/vcl/graphics.h"

namespace {

// Returns the same bitmap that was passed in, now 24-bit and filled with fill.
TBitmap* make_bitmap(TBitmap& b, int w, int h, TColor fill = clWhite) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(fill);
    b.Canvas()->FillRect(Rect(0, 0, w, h));
    return &b;
}

TEST(Canvas, RectangleLeavesRightAndBottomEdgesOut) {
    TBitmap b;
    make_bitmap(b, 10, 10);
    TCanvas* c = b.Canvas();
    c->Pen()->SetColor(clRed);
    c->Brush()->SetStyle(bsClear);
    // The rectangle covers x 2 to 5 and y 3 to 7, because right and bottom are exclusive; bsClear
    // leaves the inside unfilled.
    c->Rectangle(2, 3, 6, 8);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool frame = x >= 2 && x <= 5 && y >= 3 && y <= 7 && (x == 2 || x == 5 || y == 3 || y == 7);
            EXPECT_EQ(c->Pixel(x, y), frame ? clRed : clWhite) << x << "," << y;
        }
    }
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBlue);
    c->Rectangle(2, 3, 6, 8);
    EXPECT_EQ(c->Pixel(3, 4), clBlue);
    // The solid brush fills the inside, while column 5 still gets the red pen.
    EXPECT_EQ(c->Pixel(5, 4), clRed);
}

TEST(Canvas, StretchDrawScalesAndClipsPastEveryEdge) {
    TBitmap src;
    make_bitmap(src, 4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            src.Canvas()->SetPixel(x, y, TColor(0x10 * (x + 1) + 0x1000 * y));
    TBitmap dst;
    make_bitmap(dst, 6, 3, clBlack);
    // Doubled in both directions, starting two pixels left of the canvas: source column 0 is cut.
    dst.Canvas()->StretchDraw(Rect(-2, 0, 6, 4), &src);
    for (int x = 0; x < 6; ++x) {
        // Each source column covers 2 destination columns starting at −2, so x = 0 shows column 1
        // and x = 5 shows column 3.
        int sx = (x + 2) / 2;
        EXPECT_EQ(dst.Canvas()->Pixel(x, 0), TColor(0x10 * (sx + 1))) << x;
        EXPECT_EQ(dst.Canvas()->Pixel(x, 2), TColor(0x10 * (sx + 1) + 0x1000)) << x;
    }
    // Draw copies at the original size, from a 24-bit to a 32-bit bitmap.
    TBitmap wide;
    wide.SetPixelFormat(pf32bit);
    wide.SetSize(5, 5);
    // Only source pixels (0, 0) and (1, 0) fit at (3, 4) and (4, 4) of the 5 by 5 bitmap; the rest
    // is clipped.
    wide.Canvas()->Draw(3, 4, &src);
    EXPECT_EQ(wide.Canvas()->Pixel(3, 4), TColor(0x10));
    EXPECT_EQ(wide.Canvas()->Pixel(4, 4), TColor(0x20));
}

TEST(Canvas, StretchDrawShrinksOntoThumbnailRectangle) {
    TBitmap src;
    make_bitmap(src, 191, 128);
    for (int x = 0; x < 191; ++x)
        src.Canvas()->SetPixel(x, 0, TColor(x));
    TBitmap thumb;
    make_bitmap(thumb, 128, 128, clBlack);
    // The target rectangle is 191 wide, as wide as the source, so thumbnail column x shows source
    // column x + 21: 0 shows 21 and 127 shows 148.
    thumb.Canvas()->StretchDraw(Rect(-21, 0, 170, 128), &src);
    EXPECT_EQ(thumb.Canvas()->Pixel(0, 0), TColor(21));
    EXPECT_EQ(thumb.Canvas()->Pixel(127, 0), TColor(148));
}

TEST(Canvas, LockIsReentrantAndExcludesOtherThreads) {
    TCanvas c;
    c.Lock();
    c.Lock();
    // Locks are counted per owning thread, so the second Lock from the same thread succeeds.
    EXPECT_EQ(c.LockCount(), 2);
    bool other = true;
    std::thread([&] { other = c.TryLock(); }).join();
    EXPECT_FALSE(other);
    c.Unlock();
    c.Unlock();
    std::thread([&] {
        other = c.TryLock();
        if (other) c.Unlock();
    }).join();
    // After both Unlock calls, another thread can take and release the lock.
    EXPECT_TRUE(other);
}

TEST(Canvas, FontSizeIsEmHeightAt96Dpi) {
    TFont f;
    f.SetSize(11);
    // Height is −round(size × 96 / 72): 11 gives 14.67, rounded to −15, and 35 gives 46.67,
    // rounded to −47. The negative sign means an em height.
    EXPECT_EQ(f.Height(), -15);
    f.SetSize(35);
    EXPECT_EQ(f.Height(), -47);
    EXPECT_EQ(f.Size(), 35);
}

} // namespace
