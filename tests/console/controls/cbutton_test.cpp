// The image button: its prepared images, its looks on screen in the four states, and its state
// machine under real mouse input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <set>

#include "console/controls/cbutton.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"

namespace {

constexpr TColor form_colour = 0x00206020;
constexpr TColor shape_red = clRed;
constexpr TColor shape_blue = clBlue;
constexpr TColor shape_green = clLime;

// A strip of glyphs 12 x 10 on background, each with a 4 x 4 square at (4, 3) in its colour.
void make_strip(TPicture& p, std::initializer_list<TColor> squares, TColor background = clWhite) {
    // Glyph g spans x from 12 * g to 12 * g + 11, and its square fills x 4..7 and y 3..6 within
    // it, because FillRect leaves out the right and bottom edges. For g = 1 the call is
    // FillRect(16, 3, 20, 7), which fills x 16..19.
    TBitmap* b = p.Bitmap();
    b->SetPixelFormat(pf24bit);
    // The strip's width is 12 per glyph, so {red, blue} gives 24 x 10 and a single glyph gives 12
    // x 10.
    b->SetSize(12 * int(squares.size()), 10);
    b->Canvas()->Brush()->SetColor(background);
    b->Canvas()->FillRect(Rect(0, 0, b->Width(), 10));
    int g = 0;
    for (TColor c : squares) {
        b->Canvas()->Brush()->SetColor(c);
        b->Canvas()->FillRect(Rect(g * 12 + 4, 3, g * 12 + 8, 7));
        ++g;
    }
}

TColor px(TBitmap* b, int x, int y) {
    return b->Canvas()->Pixel(x, y);
}

TColor screen_px(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    // This packs the screen pixel as a TColor, with red in the low byte and blue in bits 16..23,
    // so it can be compared directly with clRed, clBlue and the form colour. A pure red pixel
    // becomes 0x000000FF.
    return TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

// Collecting the distinct colours lets a test ask whether a colour appears anywhere, without
// depending on where the font rasteriser puts the caption's pixels.
std::set<TColor> colours_of(TBitmap* b) {
    std::set<TColor> s;
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            s.insert(px(b, x, y));
    return s;
}

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        form = new TForm(nullptr);
        // The button at (20, 20) with size 40 x 30 covers x 20..59 and y 20..49 of the form's
        // client, so over() at (25, 25) lies inside it and outside() at (150, 100) lies beyond it.
        form->SetBounds(0, 0, 200, 120);
        form->SetColor(form_colour);
        button = new TCButton(form);
        button->SetParent(form);
        button->SetBounds(20, 20, 40, 30);
        // As a form stream loads it: only then does it track the pointer.
        button->BeginLoading();
        button->EndLoading();
        // The counters live in the fixture, so each test starts at zero. The lambdas capture this,
        // so they count only for this fixture's button.
        button->OnClick = [this](TObject*) { ++clicks; };
        button->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
        button->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    }
    // The button and any bitmap containers are created with the form as owner, and no test frees
    // them separately.
    void TearDown() override { TObject::Free(form); }

    void set_strip(std::initializer_list<TColor> squares, TColor background = clWhite) {
        TPicture p;
        make_strip(p, squares, background);
        // The glyph count is passed as the number of squares minus one: {red, blue} gives
        // TCButtonGlyph(1).
        button->set_nglyph(TCButtonGlyph(squares.size() - 1));
        button->SetPicture(&p);
    }
    void show() {
        form->Show();
        // Pixels are grabbed and mouse events sent only after the window is exposed, so that
        // painting and hit-testing see the real geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    }
    QWidget* client() const { return form->client_widget(); }
    // The grab is converted to RGB32 so that screen_px reads every capture in the same pixel
    // format.
    QImage grab() const { return client()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Positions in the parent: over the button, and well outside it.
    static QPoint over() { return QPoint(25, 25); }
    static QPoint outside() { return QPoint(150, 100); }

    TForm* form = nullptr;
    TCButton* button = nullptr;
    int clicks = 0, downs = 0, ups = 0;
};

TEST_F(ButtonTest, NoSourceMeansNoImagesAndNothingPainted) {
    button->AssignImage();
    EXPECT_EQ(button->normal_image(), nullptr);
    EXPECT_EQ(button->disabled_image(), nullptr);
    show();
    // Client pixel (30, 30) is inside the button's rectangle, so this shows that a button without
    // images paints nothing over the form.
    EXPECT_EQ(screen_px(grab(), 30, 30), form_colour);
}

TEST_F(ButtonTest, FourStatesOnScreenWithOutlineAndHighlight) {
    // With AutoPopup off, a click latches the button, which is what the latched look further down
    // needs.
    button->SetAutoPopup(false);
    button->set_isoutline(true);
    set_strip({shape_red, shape_blue});
    show();
    // Image pixels: the square at (6..9, 5..8), its ring pixel two left of it at (4, 6).
    const int bx = 20, by = 20;
    const QPoint shape(bx + 7, by + 6), ring(bx + 4, by + 6), corner(bx, by);
    // The ring colour is read from the prepared image rather than written out, and it must differ
    // from yellow so that the hover check can tell the two apart.
    const TColor ring_colour = px(button->normal_image(), 4, 6);
    ASSERT_NE(ring_colour, clYellow);

    QTest::mouseMove(client(), outside());
    QImage img = grab();
    EXPECT_EQ(button->state(), TCButton::normal_look);
    EXPECT_EQ(screen_px(img, shape.x(), shape.y()), shape_red);
    EXPECT_EQ(screen_px(img, ring.x(), ring.y()), ring_colour);
    // The button's top-left pixel is image (0, 0), which is the strip's white background, yet the
    // screen shows the form colour there.
    EXPECT_EQ(screen_px(img, corner.x(), corner.y()), form_colour);

    QTest::mouseMove(client(), over());
    img = grab();
    EXPECT_EQ(button->state(), TCButton::hover_look);
    EXPECT_EQ(screen_px(img, shape.x(), shape.y()), shape_red);
    // Hovering repaints only the ring in the highlight colour, which defaults to 0x00FFFF
    // (clYellow); the shape keeps its colour.
    EXPECT_EQ(screen_px(img, ring.x(), ring.y()), clYellow);

    QTest::mousePress(client(), Qt::LeftButton, {}, over());
    QTest::mouseRelease(client(), Qt::LeftButton, {}, over());
    img = grab();
    // A press and release with AutoPopup off latches the button. The latched look shows the second
    // glyph (blue) and keeps the highlight while the pointer stays over it.
    EXPECT_EQ(button->state(), TCButton::latched_look);
    EXPECT_EQ(screen_px(img, shape.x(), shape.y()), shape_blue);
    EXPECT_EQ(screen_px(img, ring.x(), ring.y()), clYellow);

    QTest::mouseMove(client(), outside());
    img = grab();
    EXPECT_EQ(screen_px(img, shape.x(), shape.y()), shape_blue);
    // After the pointer leaves, the latched button keeps the second glyph, but the ring goes back
    // to its unhighlighted colour.
    EXPECT_EQ(screen_px(img, ring.x(), ring.y()), ring_colour);

    // set_down(false) drops the latch before the switch to AutoPopup, so the next press starts
    // from an unlatched button. The release at the end leaves no mouse button held when the test
    // ends.
    button->set_down(false);
    button->SetAutoPopup(true);
    QTest::mouseMove(client(), over());
    QTest::mousePress(client(), Qt::LeftButton, {}, over());
    img = grab();
    EXPECT_EQ(button->state(), TCButton::pressed_look);
    EXPECT_EQ(screen_px(img, shape.x(), shape.y()), shape_blue);
    QTest::mouseRelease(client(), Qt::LeftButton, {}, over());
}

TEST_F(ButtonTest, OutlineGrowsTheImagesAndTracesTheShape) {
    button->set_isoutline(true);
    button->set_cloutline(0x00404040);
    set_strip({shape_red});
    TBitmap* n = button->normal_image();
    ASSERT_NE(n, nullptr);
    // The outline adds 2 pixels on every side, so the 12 x 10 strip grows to 16 x 14 and the
    // square moves to x 6..9, y 5..8.
    EXPECT_EQ(n->Width(), 16);
    EXPECT_EQ(n->Height(), 14);
    // Ring channel: trunc((0x40 + 255) * 0.7) = 223.
    const TColor o = 0x00404040, r = 0x00DFDFDF;
    struct expect {
        int x, y;
        TColor c;
    };
    // The outline colour o goes on the pixels touching the square, diagonals included, such as (5,
    // 4) and (10, 9). The ring colour r lies one step further out, as at (4, 6) and (11, 6). The
    // diagonal (4, 4) stays background white, and the square itself stays red.
    for (const expect& e :
         {expect{5, 6, o}, expect{4, 6, r}, expect{10, 6, o}, expect{11, 6, r}, expect{7, 4, o},
          expect{7, 3, r}, expect{7, 9, o}, expect{7, 10, r}, expect{5, 4, o}, expect{10, 9, o},
          expect{4, 4, clWhite}, expect{7, 6, shape_red}})
        EXPECT_EQ(px(n, e.x, e.y), e.c) << e.x << "," << e.y;
    // Hover differs from normal in the ring pixels only, which take the highlight colour.
    TBitmap* h = button->highlighted_image();
    TBitmap* ph = button->pressed_highlighted_image();
    TBitmap* p = button->pressed_image();
    ASSERT_TRUE(h && ph && p);
    for (int y = 0; y < n->Height(); ++y) {
        for (int x = 0; x < n->Width(); ++x) {
            // Each highlighted image must equal its unhighlighted partner with exactly the pixels
            // of colour r turned yellow: 0x00DFDFDF becomes clYellow, and every other pixel is
            // kept.
            EXPECT_EQ(px(h, x, y), px(n, x, y) == r ? clYellow : px(n, x, y)) << x << "," << y;
            EXPECT_EQ(px(ph, x, y), px(p, x, y) == r ? clYellow : px(p, x, y)) << x << "," << y;
        }
    }
}

TEST_F(ButtonTest, RingInTheStripBackgroundColourDoesNotFloodTheHighlight) {
    // The default outline colour gives a white ring, the colour of this strip's background.
    button->set_isoutline(true);
    set_strip({shape_red});
    TBitmap* h = button->highlighted_image();
    ASSERT_NE(h, nullptr);
    // The background at (0, 0) has the same white as the ring and stays white, while the ring
    // pixel (4, 6) turns yellow. The highlight therefore follows the traced ring, not every pixel
    // of the ring's colour.
    EXPECT_EQ(px(h, 0, 0), clWhite);
    EXPECT_EQ(px(h, 4, 6), clYellow);
}

TEST_F(ButtonTest, OneGlyphPressedIsTheShapeShiftedOverItsSilhouette) {
    // A mask colour equal to the background is changed by XOR 0x0F0F0F.
    button->set_clmask(clWhite);
    set_strip({shape_red});
    TBitmap* p = button->pressed_image();
    ASSERT_NE(p, nullptr);
    // Without an outline the pressed image keeps the strip's 12-pixel width.
    EXPECT_EQ(p->Width(), 12);
    // The silhouette sits where the square was (x 4..7, y 3..6) in the changed mask colour:
    // 0xFFFFFF XOR 0x0F0F0F = 0xF0F0F0. The shape is drawn one pixel right and down over it, at x
    // 5..8 and y 4..7, so (5, 4) and (8, 7) are red.
    EXPECT_EQ(px(p, 4, 3), 0x00F0F0F0);
    EXPECT_EQ(px(p, 5, 4), shape_red);
    EXPECT_EQ(px(p, 8, 7), shape_red);
    EXPECT_EQ(px(p, 3, 3), clWhite);
    EXPECT_TRUE(p->Transparent());
    // With one glyph and no outline, no highlighted image is prepared.
    EXPECT_EQ(button->highlighted_image(), nullptr);
}

TEST_F(ButtonTest, DisabledImageIsTheGreyedNormalOrTheThirdGlyph) {
    set_strip({TColor(0x005A3C1E), shape_blue});
    TBitmap* d = button->disabled_image();
    ASSERT_NE(d, nullptr);
    // (30 + 60 + 90) / 3 = 60, times 0.75 = 45.
    EXPECT_EQ(px(d, 5, 4), 0x002D2D2D);
    EXPECT_EQ(px(d, 0, 0), clWhite);
    // With three glyphs the disabled image is taken directly from the third glyph, not greyed from
    // the first.
    set_strip({shape_red, shape_blue, shape_green});
    EXPECT_EQ(px(button->disabled_image(), 5, 4), shape_green);
    // The disabled look is what a disabled button paints, without the icon.
    show();
    button->SetEnabled(false);
    // Screen (25, 24) is image (5, 4), inside the square, so a disabled button paints the third
    // glyph's green there.
    EXPECT_EQ(screen_px(grab(), 25, 24), shape_green);
}

TEST_F(ButtonTest, CaptionIsDrawnIntoEveryImageWithItsTextOutline) {
    set_strip({shape_red, shape_blue});
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-9);
    f.SetColor(clBlack);
    button->setfont(&f);
    // Before any caption is set, no image contains the text outline's grey, 0x808080, which is the
    // OutLineText default.
    EXPECT_EQ(colours_of(button->normal_image()).count(0x00808080), 0u);
    button->set_caption("W");
    for (TBitmap* b : {button->normal_image(), button->pressed_image()}) {
        const auto c = colours_of(b);
        EXPECT_TRUE(c.count(0x00808080)) << "text outline";
        // Black font colour OR 0x010101 gives 0x010101, so with a text outline the caption never
        // shows in pure black.
        EXPECT_TRUE(c.count(0x00010101)) << "text in the font colour OR 0x010101";
    }
    // In the disabled image the caption appears as 0x00C1C1C1.
    EXPECT_TRUE(colours_of(button->disabled_image()).count(0x00C1C1C1));
    // No text outline: every image carries the caption in the font colour. The button's own "no
    // colour" has seven hexadecimal digits, the platform's eight.
    for (const TColor off : {TColor(0x1FFFFFF), clNone}) {
        button->set_textoutline(off);
        for (TBitmap* b : {button->normal_image(), button->disabled_image()}) {
            const auto c = colours_of(b);
            EXPECT_FALSE(c.count(0x00808080)) << std::hex << off;
            // With the outline off, the caption is drawn in plain clBlack rather than in the
            // 0x010101 variant.
            EXPECT_TRUE(c.count(clBlack)) << std::hex << off;
        }
    }
}

TEST_F(ButtonTest, CaptionOffsetsAreSubtractedFromTheAlignedPosition) {
    // A white square on a white strip leaves every image pixel white, so any other pixel belongs
    // to the caption.
    set_strip({clWhite});
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-9);
    button->setfont(&f);
    button->set_textoutline(clNone);
    button->set_alignw(cb_wleft);
    button->set_caption("I");
    // The scan goes column by column and returns the first x that holds any non-white pixel, or -1
    // if the image is all white.
    auto leftmost = [this] {
        TBitmap* b = button->normal_image();
        for (int x = 0; x < b->Width(); ++x)
            for (int y = 0; y < b->Height(); ++y)
                if (px(b, x, y) != clWhite) return x;
        return -1;
    };
    button->set_tpx(0);
    const int at0 = leftmost();
    button->set_tpx(-3);
    // The offset is subtracted from the left-aligned position: tpx -3 moves the caption 3 pixels
    // to the right of where tpx 0 put it.
    EXPECT_EQ(leftmost(), at0 + 3);
    button->set_drawtxtout(true);
    // With drawtxtout on, the caption is no longer drawn into the image, so the scan finds no text
    // pixels.
    EXPECT_EQ(leftmost(), -1);
}

struct sequence_case {
    const char* name;
    bool auto_popup;
    std::vector<const char*> steps; // "press", "release", "leave", "rpress", "rrelease"
    // state is the TCButton look expected after the steps, down is the expected Down(), and clicks
    // is the expected number of OnClick calls.
    int state;
    bool down;
    int clicks;
};

class ButtonSequences : public ButtonTest, public ::testing::WithParamInterface<sequence_case> {};

TEST_P(ButtonSequences, StateDownAndEvents) {
    const sequence_case& c = GetParam();
    set_strip({shape_red, shape_blue});
    button->SetAutoPopup(c.auto_popup);
    show();
    // Events straight to the parent's window, as the window system would hand them on.
    Qt::MouseButtons held;
    QPoint at = over();
    auto send = [&](QEvent::Type t, QPoint pos, Qt::MouseButton b) {
        QMouseEvent e(t, pos, client()->mapToGlobal(pos), b, held, Qt::NoModifier);
        QApplication::sendEvent(client(), &e);
        // Each event records its position, so a press or release that follows a "leave" happens
        // outside the button.
        at = pos;
    };
    // The sequence starts with the pointer over the button, so it starts in the hover look.
    send(QEvent::MouseMove, over(), Qt::NoButton);
    for (std::string step : c.steps) {
        if (step == "press" || step == "rpress") {
            const Qt::MouseButton b = step == "press" ? Qt::LeftButton : Qt::RightButton;
            held |= b;
            send(QEvent::MouseButtonPress, at, b);
        } else if (step == "release" || step == "rrelease") {
            const Qt::MouseButton b = step == "release" ? Qt::LeftButton : Qt::RightButton;
            held &= ~Qt::MouseButtons(b);
            send(QEvent::MouseButtonRelease, at, b);
        } else if (step == "leave") {
            send(QEvent::MouseMove, outside(), Qt::NoButton);
        }
    }
    EXPECT_EQ(button->state(), c.state);
    EXPECT_EQ(button->Down(), c.down);
    EXPECT_EQ(clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ButtonSequences,
    ::testing::Values(
        sequence_case{"push_held", true, {"press"}, TCButton::pressed_look, true, 0},
        sequence_case{"push_released", true, {"press", "release"}, TCButton::hover_look, false, 1},
        sequence_case{"push_left_while_held", true, {"press", "leave"}, TCButton::normal_look, true, 0},
        sequence_case{"latch_first_click", false, {"press", "release"}, TCButton::latched_look, true, 1},
        sequence_case{"latch_second_click",
                      false,
                      {"press", "release", "press", "release"},
                      TCButton::hover_look,
                      false,
                      2},
        sequence_case{"latch_second_click_then_leave",
                      false,
                      {"press", "release", "press", "release", "leave"},
                      TCButton::normal_look,
                      false,
                      2},
        sequence_case{
            "latched_stays_when_left", false, {"press", "release", "leave"}, TCButton::latched_look, true, 1},
        sequence_case{"right_button", false, {"rpress", "rrelease"}, TCButton::hover_look, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A button made in code was never loaded: the pointer over it changes nothing, and a click ends in
// the normal look. Loading gives it the hover look and takes over the enter and leave events.
TEST(ButtonHover, OnlyAButtonLoadedFromAFormStreamTracksThePointer) {
    vcl::ensure_windows();
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 120);
    // made is never loaded, while loaded goes through BeginLoading and EndLoading. Both get the
    // same two-glyph strip.
    auto* made = new TCButton(form);
    made->SetParent(form);
    made->SetBounds(20, 20, 40, 30);
    auto* loaded = new TCButton(form);
    loaded->SetParent(form);
    loaded->SetBounds(100, 20, 40, 30);
    int entered_before_loading = 0;
    loaded->OnMouseEnter = [&](TObject*) { ++entered_before_loading; };
    loaded->BeginLoading();
    loaded->EndLoading();
    for (TCButton* b : {made, loaded}) {
        TPicture p;
        make_strip(p, {shape_red, shape_blue});
        b->set_nglyph(cb_2);
        b->SetPicture(&p);
    }
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    QWidget* client = form->client_widget();

    // (30, 30) is over made (x 20..59), (110, 30) is over loaded (x 100..139), and (180, 100) is
    // outside both.
    QTest::mouseMove(client, QPoint(30, 30));
    EXPECT_EQ(made->state(), TCButton::normal_look);
    EXPECT_TRUE(made->pointer_outside());
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(made->state(), TCButton::normal_look) << "released, it is taken for outside";

    QTest::mouseMove(client, QPoint(110, 30));
    EXPECT_EQ(loaded->state(), TCButton::hover_look);
    EXPECT_FALSE(loaded->pointer_outside());
    EXPECT_EQ(entered_before_loading, 0) << "Loaded replaced the enter event";
    QTest::mouseMove(client, QPoint(180, 100));
    EXPECT_EQ(loaded->state(), TCButton::normal_look);
    TObject::Free(form);
}

TEST_F(ButtonTest, RightButtonStillFiresMouseDownAndUp) {
    set_strip({shape_red});
    show();
    QTest::mouseClick(client(), Qt::RightButton, {}, over());
    // A right click still reports one mouse-down and one mouse-up, but it does not set Down.
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(button->Down());
}

TEST_F(ButtonTest, DoubleClickFallsBackToOnClick) {
    set_strip({shape_red});
    button->SetAutoPopup(true);
    show();
    QTest::mouseMove(client(), over());
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, over(), client()->mapToGlobal(over()), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(client(), &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The first press and release count as one click. The double-click, with no OnDblClick
    // assigned, counts as the second.
    EXPECT_EQ(clicks, 2);
    int dbl = 0;
    button->OnDblClick = [&](TObject*) { ++dbl; };
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Once OnDblClick is assigned, the double-click goes only to it, and the release that follows
    // adds no click.
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, ContainerGlyphsAndIconLeaveTheContainerBitmapAsItWas) {
    auto* list = new TBitmapContainer(form);
    TPicture strip;
    make_strip(strip, {shape_red});
    const std::int32_t glyph = list->Add(strip.Bitmap());
    TBitmap icon;
    icon.SetPixelFormat(pf24bit);
    icon.SetSize(4, 4);
    icon.Canvas()->Brush()->SetColor(clBlack);
    icon.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // The icon is black except for one aqua pixel at (2, 2).
    icon.Canvas()->SetPixel(2, 2, clAqua);
    const std::int32_t ico = list->Add(&icon);
    button->set_imagelist(list);
    button->set_imageindex(glyph);
    button->set_icoindex(ico);
    button->set_icotransp(true);
    button->set_icoshiftX(6);
    button->set_icoshiftY(4);
    show();
    const QImage img = grab();
    // The icon shift (6, 4) puts the icon's top-left corner at button pixel (6, 4), so its aqua
    // pixel lands at (8, 6).
    EXPECT_EQ(screen_px(img, 20 + 8, 20 + 6), clAqua);
    // Button pixel (6, 4) is inside the red square. With ICOTransparent set, the icon's black at
    // that point lets the glyph show through.
    EXPECT_EQ(screen_px(img, 20 + 6, 20 + 4), shape_red);
    // Painting a transparent icon leaves the container's own bitmap with its Transparent flag off.
    EXPECT_FALSE(list->BitmapByNameIndex(ico)->Transparent());
    // Without ICOTransparent the icon covers what lies under it.
    button->set_icotransp(false);
    // Without ICOTransparent, the icon's black covers the square.
    EXPECT_EQ(screen_px(grab(), 20 + 6, 20 + 4), clBlack);
}

TEST_F(ButtonTest, DestroyedContainerIsDroppedByTheButton) {
    auto* list = new TBitmapContainer(form);
    TPicture strip;
    make_strip(strip, {shape_red});
    button->set_imagelist(list);
    button->set_imageindex(list->Add(strip.Bitmap()));
    ASSERT_NE(button->normal_image(), nullptr);
    TObject::Free(list);
    // Freeing the container clears both the button's reference to it and the images prepared from
    // it.
    EXPECT_EQ(button->IMGList(), nullptr);
    EXPECT_EQ(button->normal_image(), nullptr);
}

TEST_F(ButtonTest, AutosizeTakesTheImageSize) {
    button->set_isoutline(true);
    set_strip({shape_red, shape_blue});
    button->set_autosize(true);
    // Autosize takes the size of the outlined image, 16 x 14, rather than the strip's 12 x 10
    // glyph.
    EXPECT_EQ(button->Width(), 16);
    EXPECT_EQ(button->Height(), 14);
}

TEST_F(ButtonTest, EmptyPictureIsDroppedAndConstructionValuesHold) {
    TPicture empty;
    // A picture with no bitmap content leaves the button without images.
    button->SetPicture(&empty);
    EXPECT_EQ(button->normal_image(), nullptr);
    EXPECT_EQ(button->Mask_Color(), clBlack);
    EXPECT_FALSE(button->ICOTransparent());
    EXPECT_EQ(button->AlignHeight(), cb_hcenter);
    EXPECT_EQ(button->AlignWidth(), cb_wcenter);
    EXPECT_EQ(button->HighLightZone(), 2);
    EXPECT_EQ(button->Highlight_Color(), 0x00FFFF);
    EXPECT_EQ(button->OutLine_Color(), 0xC0C0C0);
    EXPECT_EQ(button->OutLineText(), 0x808080);
    EXPECT_TRUE(button->Transparent());
    // Constructing the button leaves its form double-buffered.
    EXPECT_TRUE(form->DoubleBuffered());
}

TEST_F(ButtonTest, WhileLoadingTheImagesWaitForLoaded) {
    button->BeginLoading();
    set_strip({shape_red, shape_blue});
    button->set_isoutline(true);
    // While the button is loading, setting the picture and the outline builds no images yet.
    EXPECT_EQ(button->normal_image(), nullptr);
    button->EndLoading();
    ASSERT_NE(button->normal_image(), nullptr);
    // EndLoading builds the images with every setting made during loading; the width 16 shows that
    // the outline was applied.
    EXPECT_EQ(button->normal_image()->Width(), 16);
}

TEST(ButtonRegistration, PalettePagePlus) {
    Register();
    bool found = false;
    for (const auto& [page, name] : RegisteredComponents())
        found |= page == "Plus" && name == "TCButton";
    EXPECT_TRUE(found);
}

} // namespace
