/*
 * Tests the overlay code: the texts built for a clip, the colour pair chosen by label format, the
 * band of six boxes drawn over a frame, and the field doubling of a grabbed image. Texts from
 * speeding_overlay are compared byte for byte with their stored lengths. Band tests draw on a
 * 720×120 24-bit bitmap filled with one background colour, so any pixel that differs from it was
 * drawn. band_fixture::SetUp both prepares that canvas and resets it when a test calls it again
 * between draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/recording/overlay.h"
#include "tests/engine/recording/speeding_overlay.h"

namespace {

// Takes exactly length bytes, so a wrong length fails the comparison even when the buffer is
// zero-terminated.
std::string text(const char* buffer, std::int32_t length) {
    return std::string(buffer, std::size_t(length));
}

// One parameter set: radar_ok, mode and direction go into speeding_overlay; dirmode and speed1 are
// the exact bytes expected back.
struct texts_case {
    BYTE radar_ok;
    LONG mode;
    LONG direction;
    const char* dirmode;
    const char* speed1;
};

class OverlayTexts : public ::testing::TestWithParam<texts_case> {};

TEST_P(OverlayTexts, AreCodePage1251Bytes) {
    const texts_case c = GetParam();
    const overlay_t o =
        tvx::test::speeding_overlay({.radar_ok = BYTE(c.radar_ok), .mode = c.mode, .direction = c.direction});
    EXPECT_EQ(text(o.dirmode_text, o.dirmode_length), c.dirmode);
    EXPECT_EQ(text(o.speed1_text, o.speed1_length), c.speed1);
    EXPECT_EQ(text(o.limit_text, o.limit_length), "\xCE\xC3\xD0:  60"); // the limit shows in every case
    EXPECT_EQ(text(o.speed2_text, o.speed2_length), c.radar_ok ? "\xD1\xCA\x32: 105" : "\xD1\xCA\x32: --");
    EXPECT_EQ(text(o.location_text, o.location_length), tvx::test::moscow);
    // The byte after the dirmode text must be zero, so the buffer also reads as a C string.
    EXPECT_EQ(o.dirmode_text[o.dirmode_length], 0);
}

// Two valid mode/direction pairs, out-of-range values (7, 5) that give dashes, and radar_ok 0,
// where dirmode takes a shorter dash form and speed1 shows dashes.
INSTANTIATE_TEST_SUITE_P(Radar, OverlayTexts,
                         ::testing::Values(
                             // ВСТР   СТ; СК1:  72
                             texts_case{1, 0, 0, "\xC2\xD1\xD2\xD0   \xD1\xD2", "\xD1\xCA\x31:  72"},
                             // ПОПТ   ДИН; СК1: --
                             texts_case{1, 1, 1, "\xCF\xCE\xCF\xD2   \xC4\xC8\xCD", "\xD1\xCA\x31: --"},
                             texts_case{1, 7, 5, "----   ---", "\xD1\xCA\x31: --"},
                             texts_case{0, 0, 0, "----  --", "\xD1\xCA\x31: --"}));

// A 300-byte place is cut to 255 bytes; strlen confirms the terminator sits at 255. An empty place
// gives length 0.
TEST(OverlayTexts, LocationKeepsAtMost255Bytes) {
    std::string long_place(300, 'x');
    overlay_t o{};
    make_overlay_texts(o, cliprecord_t{}, long_place.c_str());
    EXPECT_EQ(o.location_length, 255);
    EXPECT_EQ(std::strlen(o.location_text), 255u);
    make_overlay_texts(o, cliprecord_t{}, "");
    EXPECT_EQ(o.location_length, 0);
}

// Format 1 gives black text on a light outline, format 0 white text on a dark one; the test leaves
// format 0 set.
TEST(OverlayColors, LabelFormatPicksTextAndOutline) {
    set_overlay_colors(1);
    EXPECT_EQ(overlay_text_color.load(), 0x000000);
    EXPECT_EQ(overlay_outline_color.load(), 0xC0C0C0);
    set_overlay_colors(0);
    EXPECT_EQ(overlay_text_color.load(), 0xFFFFFF);
    EXPECT_EQ(overlay_outline_color.load(), 0x404040);
}

// The fill colour of test frames; area_touched treats any other value as drawn.
constexpr TColor background = 0x804000;

// A frame as the recorder prepares it: Arial 11 bold, clear brush, 1-pixel outline-coloured pen.
struct band_fixture : ::testing::Test {
    TBitmap frame;
    TCanvas* c = nullptr;
    overlay_t o{};

    // Format 0 makes the outline 0x404040, the frame colour BandGeometry expects; the empty place
    // keeps the band free of a location line.
    void SetUp() override {
        set_overlay_colors(0);
        frame.SetPixelFormat(pf24bit);
        frame.SetSize(720, 120);
        c = frame.Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(background);
        c->FillRect(Rect(0, 0, 720, 120));
        c->Font()->SetName("Arial");
        c->Font()->SetSize(11);
        c->Font()->SetStyle(c->Font()->Style() << fsBold);
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetColor(overlay_outline_color);
        c->Pen()->SetWidth(1);
        o = tvx::test::speeding_overlay({.speed2 = 80, .place = ""});
    }
    // Right and Bottom are exclusive, as in TRect.
    bool area_touched(const TRect& r) {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (c->Pixel(x, y) != background) return true;
        return false;
    }
    // Pixels row by row, so two draws of the same area can be compared exactly.
    std::vector<TColor> area(const TRect& r) {
        std::vector<TColor> v;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                v.push_back(c->Pixel(x, y));
        return v;
    }
};

// Column edges of the six boxes at one line height: left is the first border column, right the
// first column past the box.
struct band_case {
    int line_height;
    int left[6];
    int right[6]; // exclusive
};

class BandGeometry : public band_fixture, public ::testing::WithParamInterface<band_case> {};

// Checks the top border at y 3, the side borders at mid height, the bottom border at h + 2, and
// background one pixel outside each.
TEST_P(BandGeometry, BoxFramesSitWhereTheLineHeightPutsThem) {
    const band_case g = GetParam();
    const int h = g.line_height;
    draw_overlay_band(c, &o, h, true, -1);
    const TColor frame_color = 0x404040;
    // Integer midpoint of rows 3 and h + 3; for h = 19 it is 25 / 2 = 12.
    const int mid = (3 + h + 3) / 2;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c->Pixel(g.left[k], 3), frame_color);
        EXPECT_EQ(c->Pixel(g.left[k], mid), frame_color);
        EXPECT_EQ(c->Pixel(g.right[k] - 1, mid), frame_color);
        EXPECT_EQ(c->Pixel(g.left[k], h + 2), frame_color);
        EXPECT_EQ(c->Pixel(g.left[k] - 1, mid), background);
        EXPECT_EQ(c->Pixel(g.right[k], mid), background);
        EXPECT_EQ(c->Pixel(g.left[k], 2), background);
    }
    EXPECT_FALSE(area_touched(Rect(0, 0, 5, 120))) << "nothing left of the band";
    EXPECT_FALSE(area_touched(Rect(0, h + 3, 720, 120))) << "no location line for an empty place";
}

// At h = 19 the boxes are 160, 105, 95, 75, 91 and 91 wide, with a two-pixel gap between
// neighbours.
INSTANTIATE_TEST_SUITE_P(
    Heights, BandGeometry,
    ::testing::Values(band_case{19, {5, 167, 274, 371, 448, 541}, {165, 272, 369, 446, 539, 632}},
                      // 18/19 in single precision: 151, 99, 90, 71, 86, 86 wide.
                      band_case{18, {5, 158, 259, 351, 424, 512}, {156, 257, 349, 422, 510, 598}},
                      // Box 3 is exactly 5 h wide: 85 for h = 17, where a double product would give 84.
                      band_case{17, {5, 150, 245, 332, 401, 484}, {148, 243, 330, 399, 482, 565}}));

// The band at line height 19 equals six frames and seven outlined texts placed by hand at the
// corners and starting points the design fixes.
TEST_F(band_fixture, TextsStartThreePixelsIntoTheirBoxes) {
    // With the place left at its default a location line is drawn too, expected at (5, 22).
    o = tvx::test::speeding_overlay({.speed2 = 80});
    TBitmap expected;
    expected.Assign(&frame);
    TCanvas* e = expected.Canvas();
    e->Font()->Assign(*c->Font());
    e->Brush()->SetStyle(bsClear);
    e->Pen()->SetColor(overlay_outline_color);
    const int left[6] = {5, 167, 274, 371, 448, 541}, right[6] = {165, 272, 369, 446, 539, 632};
    // Rectangle excludes its right and bottom edges, so rows 3 to 21 are framed, the bottom being
    // h + 2.
    for (int k = 0; k < 6; ++k)
        e->Rectangle(left[k], 3, right[k], 22);
    HDC dc = e->Handle();
    auto put = [&](int x, int y, const char* t) { draw_outlined_text(dc, x, y, t, int(std::strlen(t))); };
    put(8, 4, "07-05-2024  09:08:07");
    put(5, 22, "\xCC\xEE\xF1\xEA\xE2\xE0");
    put(170, 4, o.dirmode_text);
    put(277, 4, o.limit_text);
    // The fourth box shows the live speed 88 passed to draw_overlay_band, not a field of o.
    put(374, 4, "C\xCA:  88");
    put(451, 4, o.speed1_text);
    put(544, 4, o.speed2_text);

    draw_overlay_band(c, &o, 19, true, 88);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 720; ++x)
            ASSERT_EQ(c->Pixel(x, y), e->Pixel(x, y)) << x << "," << y;
}

TEST_F(band_fixture, FourthBoxShowsTheCurrentSpeedOnlyOnLiveFrames) {
    // Text height plus one; asserted 18 so the checked areas lie inside the fourth and fifth boxes
    // of the h = 18 layout.
    const int h = c->TextHeight("0") + 1;
    ASSERT_EQ(h, 18);
    const TRect box4 = Rect(353, 4, 422, 21), box5 = Rect(426, 4, 510, 21);
    // A non-live frame with speed 72 is the reference: a live frame with -1 must equal it, and a
    // live frame with 72 differs only in box 4.
    draw_overlay_band(c, &o, h, false, 72);
    auto photo4 = area(box4), photo5 = area(box5);
    // Redraws start on a fresh background and a fresh overlay.
    SetUp();
    draw_overlay_band(c, &o, h, true, -1);
    EXPECT_EQ(area(box4), photo4) << "no speed reads as on the photo";
    SetUp();
    draw_overlay_band(c, &o, h, true, 72);
    EXPECT_NE(area(box4), photo4);
    EXPECT_EQ(area(box5), photo5);
}

TEST_F(band_fixture, DateTextIsRewrittenAndPlaceGoesUnderTheBand) {
    // The texts come from a zeroed record, yet the date text after drawing is a fixed value, so
    // the band writes datetime_text itself. The place lands in rows 21 to 44 and nothing below.
    make_overlay_texts(o, cliprecord_t{}, "\xCC\xEE\xF1\xEA\xE2\xE0");
    draw_overlay_band(c, &o, 18, true, -1);
    EXPECT_STREQ(o.datetime_text, "07-05-2024  09:08:07");
    EXPECT_TRUE(area_touched(Rect(5, 21, 200, 45)));
    EXPECT_FALSE(area_touched(Rect(0, 45, 720, 120)));
}

// Pixels white in a plain TextOut must stay white when outlined; background pixels that turned
// 0x404040 count as ring. Both counts above 20 show real drawing.
TEST_F(band_fixture, OutlinedTextIsTextColourRingedByOutlineColour) {
    const char* t = "\xCE\xC3\xD0: 60";
    TBitmap plain;
    plain.Assign(&frame);
    plain.Canvas()->Font()->Assign(*c->Font());
    plain.Canvas()->Font()->SetColor(clWhite);
    plain.Canvas()->Brush()->SetStyle(bsClear);
    plain.Canvas()->TextOut(20, 40, t);

    draw_outlined_text(c->Handle(), 20, 40, t, int(std::strlen(t)));
    int core = 0, ring = 0;
    for (int y = 30; y < 70; ++y) {
        for (int x = 10; x < 120; ++x) {
            TColor p = plain.Canvas()->Pixel(x, y), q = c->Pixel(x, y);
            if (p == clWhite) {
                ++core;
                EXPECT_EQ(q, clWhite) << x << "," << y;
            }
            if (p == background && q == 0x404040) ++ring;
        }
    }
    EXPECT_GT(core, 20);
    EXPECT_GT(ring, 20);
}

struct fields_case {
    TPixelFormat format;
    int rows;
    bool deinterlace;
};

class FieldDoubling : public ::testing::TestWithParam<fields_case> {};

// Each row is filled with its index modulo 256, so a copied row reads as the row above. Pairs: 480
// rows give (480 − 1) / 2 = 239, copying rows 0..476 into 1..477 and leaving 478 and 479; fewer
// than 3 rows or deinterlace give none.
TEST_P(FieldDoubling, EvenRowsCopiedOverTheOddRowBelow) {
    const fields_case f = GetParam();
    TBitmap b;
    b.SetPixelFormat(f.format);
    b.SetSize(6, f.rows);
    // Bytes per row for a width of 6: 18 at 24 bits, 24 at 32 bits.
    const int bytes = 6 * (f.format == pf24bit ? 3 : 4);
    for (int y = 0; y < f.rows; ++y)
        std::memset(b.ScanLine(y), y & 0xFF, std::size_t(bytes));
    double_fields(&b, f.deinterlace);
    const int pairs = f.rows < 3 || f.deinterlace ? 0 : (f.rows - 1) / 2;
    for (int y = 0; y < f.rows; ++y) {
        int want = (y % 2 == 1 && y / 2 < pairs) ? y - 1 : y;
        auto* row = static_cast<BYTE*>(b.ScanLine(y));
        ASSERT_EQ(row[0], BYTE(want)) << "row " << y;
        ASSERT_EQ(row[bytes - 1], BYTE(want)) << "row " << y;
    }
    // A null bitmap is passed as well; the test only requires the call to return.
    double_fields(nullptr, false);
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldDoubling,
                         ::testing::Values(fields_case{pf24bit, 480, false}, // 239 pairs; 478, 479 as grabbed
                                           fields_case{pf32bit, 481, false}, fields_case{pf24bit, 3, false},
                                           fields_case{pf24bit, 2, false}, fields_case{pf32bit, 480, true}));

} // namespace
