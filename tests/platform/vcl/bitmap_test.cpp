/*
 * Tests TBitmap's memory layout, its drawing and its BMP streaming. Pixels drawn through Canvas
 * are checked in the raw scan lines, in the DIB section reported by GetObjectA, and in the blocks
 * from GetDIB. The loading tests build BMP bytes by hand. They check that palette files are
 * converted to 24-bit, that the stream is left right after the file, and that a header is refused
 * before its claimed pixels are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

namespace {

// width is in pixels, stride is the expected number of bytes per row after padding, and bits is
// the expected biBitCount.
struct layout_case {
    TPixelFormat format;
    int width;
    int stride;
    int bits;
};

class BitmapLayout : public ::testing::TestWithParam<layout_case> {};

// A DIB section is bottom-up: the top row lies highest in memory, rows padded to 4 bytes.
TEST_P(BitmapLayout, RowsAreBottomUpAndPadded) {
    const layout_case c = GetParam();
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(c.width, 3);
    // Five 24-bit pixels take 15 bytes, padded to 16; four take exactly 12; five 32-bit pixels
    // take 20.
    ASSERT_EQ(b.BytesPerScanLine(), c.stride);
    // With three rows, row 2 is the bottom row and lies lowest in memory.
    auto* bottom = static_cast<BYTE*>(b.ScanLine(2));
    EXPECT_EQ(static_cast<BYTE*>(b.ScanLine(1)), bottom + c.stride);
    EXPECT_EQ(static_cast<BYTE*>(b.ScanLine(0)), bottom + 2 * c.stride);

    DIBSECTION ds{};
    // GetObjectA fills the whole DIBSECTION only when the handle is a DIB section.
    ASSERT_EQ(GetObjectA(b.Handle(), sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bottom);
    EXPECT_EQ(ds.dsBmih.biWidth, c.width);
    // A positive height means the rows are stored bottom-up.
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bits);
    EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(3 * c.stride));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapLayout,
                         ::testing::Values(layout_case{pf24bit, 5, 16, 24}, layout_case{pf24bit, 4, 12, 24},
                                           layout_case{pf32bit, 5, 20, 32}));

TEST(Bitmap, CanvasPixelsLandInTheScanLineOfTheirRow) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 4);
    // Pixel 1 of a 24-bit row starts at byte 3 (1 pixel times 3 bytes).
    b.Canvas()->SetPixel(1, 0, TColor(0x112233));
    auto* top = static_cast<BYTE*>(b.ScanLine(0));
    // TColor is 0x00BBGGRR, memory B, G, R.
    EXPECT_EQ(top[3], 0x11);
    EXPECT_EQ(top[4], 0x22);
    EXPECT_EQ(top[5], 0x33);
    EXPECT_EQ(b.Canvas()->Pixel(1, 0), TColor(0x112233));
}

TEST(Bitmap, ResizeKeepsPictureAndFillsNewAreaWithBrush) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(2, 2);
    b.Canvas()->SetPixel(1, 1, clRed);
    b.Canvas()->Brush()->SetColor(clBlue);
    // The enlarged bitmap keeps its old pixels, and (2, 3), which lies outside the old 2 by 2
    // area, gets the brush colour.
    b.SetSize(3, 4);
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(2, 3), clBlue);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
    // After the format change, 3 pixels times 3 bytes is 9, padded to 12.
    EXPECT_EQ(b.BytesPerScanLine(), 12);
}

TEST(Bitmap, DeviceBitmapIsNotADibSectionUntilItsScanLinesAreTaken) {
    TBitmap b;
    b.SetSize(8, 8);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    DIBSECTION ds{};
    // A device bitmap reports only a BITMAP, and taking a scan line turns it into a 32-bit DIB
    // section.
    EXPECT_EQ(GetObjectA(b.Handle(), sizeof ds, &ds), int(sizeof(BITMAP)));
    b.ScanLine(0);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(GetObjectA(b.Handle(), sizeof ds, &ds), int(sizeof ds));
}

TEST(Bitmap, EmptyBitmapHasNoHandleAndScanLineOutsideRaises) {
    TBitmap b;
    EXPECT_EQ(b.Handle(), nullptr);
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 2);
    // A 2-row bitmap accepts only rows 0 and 1, and the 8-bit format is refused.
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetPixelFormat(pf8bit), EInvalidGraphicOperation);
}

TEST(Bitmap, AssignCopiesPixelsAndFormat) {
    TBitmap a;
    a.SetPixelFormat(pf24bit);
    a.SetSize(3, 2);
    a.Canvas()->SetPixel(2, 1, TColor(0x010203));
    TBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Canvas()->Pixel(2, 1), TColor(0x010203));
    a.Canvas()->SetPixel(2, 1, clWhite);
    // A later change to a does not reach b, so Assign gave b its own pixels.
    EXPECT_EQ(b.Canvas()->Pixel(2, 1), TColor(0x010203));
    b.Assign(nullptr);
    EXPECT_EQ(b.Handle(), nullptr);
}

TEST(Bitmap, BmpStreamRoundTripAndBadHeaderRefused) {
    TBitmap a;
    a.SetPixelFormat(pf24bit);
    a.SetSize(5, 3);
    a.Canvas()->SetPixel(4, 0, TColor(0xA0B0C0));
    TMemoryStream m;
    a.SaveToStream(m);
    // 14 bytes of file header, 40 of info header, and 3 rows of 16 bytes make 102 bytes.
    EXPECT_EQ(m.Size(), 14 + 40 + 16 * 3);
    m.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(m);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Canvas()->Pixel(4, 0), TColor(0xA0B0C0));

    TMemoryStream truncated;
    // 60 bytes cover both headers but only 6 pixel bytes; the failed load leaves b's earlier
    // 5-wide picture in place.
    truncated.WriteBuffer(m.Memory(), 60);
    truncated.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(truncated), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 5);
}

} // namespace

namespace {

// A 3 x 2 BMP of 4 bits per pixel with a two-colour palette, bottom-up, with bfSize two bytes past
// its rows (as some writers pad).
std::vector<BYTE> four_bit_bmp() {
    std::vector<BYTE> b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(BYTE(v >> (8 * i)));
    };
    // Three 4-bit pixels fill 1.5 bytes, padded to 4 per row. The offset is 14 + 40 plus a
    // two-entry palette of 4 bytes each, which is 62.
    const int rows = 2 * 4, off = 14 + 40 + 2 * 4;
    // "BM" written little-endian, then bfSize = 62 + 8 + 2 = 72, the reserved field, and the pixel
    // offset.
    put(0x4D42, 2), put(off + rows + 2, 4), put(0, 4), put(off, 4);
    // The info header holds size 40, width 3, height 2 (bottom-up), 1 plane, 4 bits, no
    // compression, 8 image bytes, zero resolution, 2 colours used and 0 important.
    put(40, 4), put(3, 4), put(2, 4), put(1, 2), put(4, 2), put(0, 4), put(rows, 4), put(0, 4), put(0, 4),
        put(2, 4), put(0, 4);
    put(0x00FF0000, 4); // index 0: red (B, G, R, 0 in the file)
    put(0x000000FF, 4); // index 1: blue
    put(0x00000001, 4); // bottom row: 0, 1, 0 in nibbles
    put(0x00001010, 4); // top row: 1, 0, 1
    // The two padding bytes counted in bfSize.
    put(0xAAAA, 2);
    return b;
}

} // namespace

// The palette file is followed by a second bitmap in the same stream, so that bitmap loads only if
// the first load stops exactly at bfSize.
TEST(Bitmap, PaletteFileLoadsAs24BitAndLeavesStreamAtItsEnd) {
    std::vector<BYTE> bytes = four_bit_bmp();
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int(bytes.size()));
    TBitmap second;
    second.SetPixelFormat(pf24bit);
    second.SetSize(1, 1);
    second.Canvas()->SetPixel(0, 0, TColor(0x123456));
    second.SaveToStream(m);
    m.SetPosition(0);

    TBitmap b;
    b.LoadFromStream(m);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    // The file's top row 1, 0, 1 maps to blue, red, blue at y = 0, and its bottom row 0, 1, 0 maps
    // to red, blue, red at y = 1.
    EXPECT_EQ(b.Canvas()->Pixel(0, 0), clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(1, 0), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(2, 1), clRed);
    EXPECT_EQ(m.Position(), std::int64_t(bytes.size()));
    TBitmap c;
    c.LoadFromStream(m);
    EXPECT_EQ(c.Canvas()->Pixel(0, 0), TColor(0x123456));
}

namespace {

// A memory stream that remembers the largest read asked of it: a reader asks for the pixels only once it
// has made room for them.
class watched_stream : public TMemoryStream {
public:
    // Records the largest count asked for, even when the stream holds fewer bytes.
    int Read(void* buffer, int count) override {
        largest_read = std::max(largest_read, count);
        return TMemoryStream::Read(buffer, count);
    }
    int largest_read = 0;
};

// A 24- or 32-bit BMP header for width x height followed by `present` bytes of pixels.
void write_bmp(TStream& s, int width, int height, int bits, std::size_t present) {
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER h{};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof h;
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    s.WriteBuffer(&f, sizeof f);
    s.WriteBuffer(&h, sizeof h);
    std::vector<BYTE> pixels(present, 0x5A);
    if (present) s.WriteBuffer(pixels.data(), int(present));
    // Rewinds the stream so the loader starts at the file header.
    s.SetPosition(0);
}

} // namespace

TEST(Bitmap, AHeaderClaimingMorePixelsThanTheStreamHoldsIsRefusedBeforeRoomIsMade) {
    struct {
        int width, height, bits;
        std::size_t present;
        bool loads;
    } cases[] = {
        {16384, 16384, 32, 0, false}, // 1 GiB claimed by a 54-byte stream
        {65535, 16384, 1, 100, false},
        {100, 100, 24, 29999, false}, // one byte short of 100 rows of 300 bytes
        {100, 100, 24, 30000, true},
        {100, 100, 24, 30001, true},
    };
    // A 32-bit 16384 by 16384 image needs 16384 × 16384 × 4 bytes, which is 1 GiB. The 1-bit case
    // needs 8192 bytes per row, 128 MiB in all, against 100 present. A 24-bit row of 100 pixels is
    // 300 bytes with no padding, so 100 rows need 30000.
    for (const auto& c : cases) {
        watched_stream s;
        write_bmp(s, c.width, c.height, c.bits, c.present);
        TBitmap b;
        if (c.loads) {
            b.LoadFromStream(s);
            EXPECT_EQ(b.Width(), c.width);
            continue;
        }
        EXPECT_THROW(b.LoadFromStream(s), EInvalidGraphic) << c.width << "x" << c.height;
        // Header reads stay within 64 bytes, so any read larger than both that and the bytes
        // present means the loader asked for the claimed pixel block.
        EXPECT_LE(std::size_t(s.largest_read), std::max<std::size_t>(c.present, 64))
            << "the pixels were asked for before the stream was checked: " << c.width << "x" << c.height;
        // A refused load must leave the bitmap empty.
        EXPECT_TRUE(b.Empty());
    }
}

TEST(Bitmap, TransparentDrawLeavesOutTheKeyColour) {
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(2, 2);
    glyph.Canvas()->Brush()->SetColor(clFuchsia);
    glyph.Canvas()->FillRect(Rect(0, 0, 2, 2));
    glyph.Canvas()->SetPixel(1, 0, clYellow);
    TBitmap back;
    back.SetPixelFormat(pf32bit);
    back.SetSize(3, 3);
    back.Canvas()->Brush()->SetColor(clGreen);
    back.Canvas()->FillRect(Rect(0, 0, 3, 3));

    glyph.SetTransparent(true);
    // (0, 1) is the bottom-left pixel of a 2 by 2 bitmap.
    EXPECT_EQ(glyph.TransparentColor(), clFuchsia); // the bottom-left pixel
    TBitmap copy;
    copy.Assign(&glyph);
    // The drawn copy leaves out fuchsia just like the original. Glyph (1, 0) lands on (2, 1) in
    // yellow, while the fuchsia pixels at (1, 1) and (2, 2) keep the green.
    back.Canvas()->Draw(1, 1, &copy);
    EXPECT_EQ(back.Canvas()->Pixel(2, 1), clYellow);
    EXPECT_EQ(back.Canvas()->Pixel(1, 1), clGreen);
    EXPECT_EQ(back.Canvas()->Pixel(2, 2), clGreen);

    // Setting a key colour switches to the fixed mode, so yellow is now left out and fuchsia is
    // drawn.
    glyph.SetTransparentColor(clYellow);
    EXPECT_EQ(glyph.TransparentMode(), tmFixed);
    back.Canvas()->Draw(0, 0, &glyph);
    EXPECT_EQ(back.Canvas()->Pixel(0, 0), clFuchsia);
    EXPECT_EQ(back.Canvas()->Pixel(1, 0), clGreen);
}

TEST(Bitmap, DibBlocksHoldHeaderAndBottomUpPixels) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    b.Canvas()->SetPixel(0, 1, TColor(0x0A0B0C));
    DWORD info = 0, image = 0;
    GetDIBSizes(b.Handle(), info, image);
    // The info block is a bare 40-byte header with no palette for 24-bit. The image is 2 rows of 9
    // bytes padded to 12, which is 24.
    ASSERT_EQ(info, 40u);
    ASSERT_EQ(image, 24u);
    BITMAPINFOHEADER h{};
    std::vector<BYTE> bits(image);
    ASSERT_TRUE(GetDIB(b.Handle(), b.Palette(), &h, bits.data()));
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    // 0x0A0B0C is stored as 0x0A, 0x0B, 0x0C in B, G, R order, and (0, 1) is the bottom-left
    // pixel, which is first in a bottom-up block.
    EXPECT_EQ(bits[0], 0x0A); // the bottom-left pixel comes first
    EXPECT_EQ(bits[2], 0x0C);
    GetDIBSizes(nullptr, info, image);
    // A null handle reports zero sizes, and GetDIB fails on it.
    EXPECT_EQ(info + image, 0u);
    EXPECT_FALSE(GetDIB(nullptr, nullptr, &h, bits.data()));
}
