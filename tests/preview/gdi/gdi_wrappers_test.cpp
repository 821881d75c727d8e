// The drawing wrappers: colours, the shared counted GDI+ start-up, binding a canvas, and a frame
// drawn through them as the preview paints it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "preview/gdi/gdi_bitmap.h"
#include "preview/gdi/gdi_canvas.h"
#include "preview/gdi/gdi_values.h"

namespace {

// Reads the user count of the running GDI+ start-up, and gives 0 when there is none, so a test can
// check the count after every wrapper is gone without dereferencing null.
DWORD users() {
    const GDIInitialize* running = gdiplus_current();
    return running != nullptr ? running->users : 0;
}

// Message boxes asked for while it lives.
class recorded_boxes {
public:
    // The sink records each request and answers IDOK, so the code that asked carries on as if the
    // operator confirmed; boxes is declared before sink, so it is built before the sink can call
    // into it and destroyed after it.
    recorded_boxes()
        : sink([this](const tvx::win32::message_box_request& r) {
              boxes.push_back(r);
              return IDOK;
          }) {}
    std::vector<tvx::win32::message_box_request> boxes;

private:
    tvx::win32::scoped_message_box_sink sink;
};

} // namespace

TEST(GdiColor, VclColoursBecomeArgbWithRedAndBlueSwappedAndTheHighByteInverted) {
    // Each VCL colour is 0x00BBGGRR and comes out as ARGB: 0x00123456 has red 0x56, green 0x34,
    // blue 0x12 and so gives 0xFF563412; a high byte of 0x00 becomes alpha 0xFF, and the system
    // colour's 0xFF becomes alpha 0x00.
    struct colour_case {
        TColor vcl;
        Gdiplus::ARGB argb;
    } cases[] = {
        {0x000000FF, 0xFFFF0000}, {0x00FF0000, 0xFF0000FF},         {0x00000000, 0xFF000000},
        {0x00123456, 0xFF563412}, {TColor(0xFF00000F), 0x000F0000}, // a system colour: transparent
    };
    for (const auto& c : cases) {
        GDIColor colour;
        // Checked before set_color, so each case also proves that a new colour starts as opaque
        // black.
        EXPECT_EQ(colour.color.get()->GetValue(), 0xFF000000u) << "opaque black when made";
        colour.set_color(c.vcl);
        EXPECT_EQ(colour.color.get()->GetValue(), c.argb) << std::hex << c.vcl;
    }
}

TEST(GdiStartup, EachWrapperCountsItsUsersAndTheLastOneShutsGdiplusDown) {
    // The counts below are absolute, so no earlier test may leave a start-up running.
    ASSERT_EQ(gdiplus_current(), nullptr);
    // users is the count a single wrapper registers on its own; some wrappers register more than
    // one user, for example 22 for a canvas.
    struct count_case {
        const char* wrapper;
        std::function<std::shared_ptr<void>()> make;
        DWORD users;
    } cases[] = {
        {"colour", [] { return std::make_shared<GDIColor>(); }, 1},
        {"rectangle", [] { return std::make_shared<GDIRect>(); }, 1},
        {"bitmap", [] { return std::make_shared<GDIBitmap>(); }, 1},
        {"pen", [] { return std::make_shared<GDIPen>(); }, 2},
        {"brush", [] { return std::make_shared<GDIBrush>(); }, 9},
        {"font", [] { return std::make_shared<GDIFont>(); }, 10},
        {"canvas", [] { return std::make_shared<GDICanvas>(); }, 22},
    };
    for (const auto& c : cases) {
        // Start-ups and shutdowns are compared as differences, so totals left by earlier tests do
        // not matter.
        auto before = tvx::gdiplus::current_activity();
        {
            // The inner scope ends the wrapper before after is read, so its last user leaving must
            // have shut GDI+ down.
            auto wrapper = c.make();
            EXPECT_EQ(users(), c.users) << c.wrapper;
            EXPECT_TRUE(gdiplus_current()->started) << c.wrapper;
        }
        auto after = tvx::gdiplus::current_activity();
        EXPECT_EQ(gdiplus_current(), nullptr) << c.wrapper;
        EXPECT_EQ(after.startups - before.startups, 1) << c.wrapper << " starts GDI+ once";
        EXPECT_EQ(after.shutdowns - before.shutdowns, 1) << c.wrapper << " shuts it down once";
    }

    // Two overlapping wrappers share one start-up: the canvas's 22 users plus the bitmap's 1 give
    // 23, releasing the canvas leaves 1, and only releasing the bitmap gives the single shutdown.
    auto before = tvx::gdiplus::current_activity();
    auto canvas = std::make_unique<GDICanvas>();
    auto bitmap = std::make_unique<GDIBitmap>();
    EXPECT_EQ(users(), 23u);
    EXPECT_EQ(tvx::gdiplus::current_activity().startups - before.startups, 1)
        << "the bitmap starts nothing new";
    canvas.reset();
    EXPECT_EQ(users(), 1u);
    bitmap.reset();
    EXPECT_EQ(tvx::gdiplus::current_activity().shutdowns - before.shutdowns, 1);
}

// Each case makes the start fail in a different way and expects the matching caption on the one
// error box.
TEST(GdiStartup, AFailedStartIsReportedOnceAndTriedAgainOnlyWhenAllUsersAreGone) {
    struct failure_case {
        tvx::gdiplus::startup_fault fault;
        const char* caption;
    } cases[] = {{tvx::gdiplus::startup_fault::status, "couldn't GdiplusStartup(...)"},
                 {tvx::gdiplus::startup_fault::missing_library, "couldn't find gdiplus.dll"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Made inside the loop, so each case counts only its own boxes.
        recorded_boxes boxes;
        tvx::gdiplus::set_startup_fault(c.fault);
        auto before = tvx::gdiplus::current_activity();
        {
            // The first user tries the start, which fails: one error box with no owner window, and
            // a start-up record that exists but is not started.
            GDIBitmap first;
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, "error");
            EXPECT_EQ(boxes.boxes[0].caption, c.caption);
            EXPECT_EQ(boxes.boxes[0].owner, nullptr);
            EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
            EXPECT_FALSE(gdiplus_current()->started);
            // Joins the failed start-up as a second user; no new attempt is made, so no second box
            // appears.
            GDIBitmap second;
            EXPECT_EQ(users(), 2u) << "users are counted all the same";
            EXPECT_EQ(boxes.boxes.size(), 1u) << "no second try while the first start has users";
        }
        // Nothing was started, so the last user leaving shuts nothing down.
        EXPECT_EQ(tvx::gdiplus::current_activity().shutdowns, before.shutdowns) << "nothing was started";
        // With every user gone a new wrapper tries again, and this time the start succeeds without
        // another box.
        GDIBitmap later;
        EXPECT_TRUE(gdiplus_current()->started);
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
}

TEST(GdiCanvas, AttachingReplacesTheGraphicsAndNullUnbinds) {
    TBitmap surface;
    surface.SetPixelFormat(pf24bit);
    surface.SetSize(10, 10);
    GDICanvas canvas;
    EXPECT_TRUE(canvas.graphics.empty()) << "unbound until attached";
    // The baseline is read after the canvas exists but before any attach, so it counts no graphics
    // of this canvas.
    int live = tvx::gdiplus::current_activity().live_graphics;
    canvas.attach(surface.Canvas());
    EXPECT_FALSE(canvas.graphics.empty());
    EXPECT_EQ(canvas.graphics.get()->GetLastStatus(), Gdiplus::Ok);
    // Attaching again replaces the graphics: the live count stays one above the baseline, so the
    // first graphics was deleted.
    canvas.attach(surface.Canvas());
    EXPECT_EQ(tvx::gdiplus::current_activity().live_graphics, live + 1) << "the first graphics is gone";
    // Null unbinds and deletes the graphics, bringing the live count back to the baseline.
    canvas.attach(nullptr);
    EXPECT_TRUE(canvas.graphics.empty());
    EXPECT_EQ(tvx::gdiplus::current_activity().live_graphics, live);
}

TEST(GdiBitmap, AFourColourBitmapIsDrawnScaledIntoTheRectangle) {
    GDIBitmap picture;
    EXPECT_EQ(picture.native(), nullptr) << "no copy before set_bitmap";

    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(2, 2);
    // Each source pixel has its own colour, so each quadrant of the scaled drawing can be told
    // apart.
    const TColor quadrant[2][2] = {{clRed, clLime}, {clBlue, clYellow}}; // [row][column]
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            frame.Canvas()->SetPixel(x, y, quadrant[y][x]);
    picture.set_bitmap(&frame);
    ASSERT_NE(picture.native(), nullptr);

    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(100, 80);
    GDICanvas canvas;
    canvas.attach(target.Canvas());
    // The 2 × 2 picture is stretched to 100 × 80, so each quadrant is 50 × 40; the probes at x 10
    // and 90 and y 8 and 72 sit 10 and 8 pixels in from the outer edges, far from the middle lines
    // where neighbouring colours blend.
    EXPECT_EQ(GdipDrawImageRectI(canvas.graphics.get()->native(), picture.native()->native(), 0, 0, 100, 80),
              Gdiplus::Ok);
    // Releases the graphics before the target's pixels are read.
    canvas.attach(nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(target.Canvas()->Pixel(10 + 80 * x, 8 + 64 * y), quadrant[y][x]) << x << "," << y;
}
