// The console's own controls on one form, rendered offscreen to a PNG among the test artifacts so
// that a person can look at them: the image button, the float spin edit resting and being edited, the
// rounded bevel beside the standard frame, the progress ruler and the calendar with and without its
// own cell drawing.

#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

#include "console/controls/bevel_xp.h"
#include "console/controls/calendar_bg.h"
#include "console/controls/cbutton.h"
#include "console/controls/float_edit.h"
#include "console/controls/progress_ruler.h"
#include "platform/vcl/stdctrls.h"
#include "tests/console/controls/picture_counts.h"

namespace {

using tvx::test::pixels_of_colour;

// As a TColor in 0x00BBGGRR order this is QColor (0xD0, 0xD8, 0xE0).
constexpr TColor form_colour = 0x00E0D8D0;

// The owner is the parent's form with no fallback; every call in this test passes the form itself,
// so the owner is never null.
template <class C> C* place(TWinControl* parent, int l, int t, int w, int h) {
    auto* c = new C(GetParentForm(parent));
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

void caption(TWinControl* parent, int l, int t, const char* text) {
    auto* label = place<TLabel>(parent, l, t, 150, 14);
    // Transparent, so the label shows the form's colour instead of painting its own background.
    label->SetTransparent(true);
    label->SetCaption(text);
}

// Two faces on a fuchsia ground, at x 3..86 and 93..176; 0x00C08040 is the QColor (0x40, 0x80,
// 0xC0) that the button check counts.
void make_strip(TPicture& strip) {
    TBitmap* s = strip.Bitmap();
    s->SetPixelFormat(pf24bit);
    s->SetSize(180, 26);
    TCanvas* c = s->Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 180, 26));
    c->Brush()->SetColor(0x00C08040);
    c->FillRect(Rect(3, 3, 87, 23));
    c->Brush()->SetColor(0x00804020);
    c->FillRect(Rect(93, 3, 177, 23));
}

TEST(OwnControlsGallery, EveryOwnControlOnOneFormRendersToAPicture) {
    vcl::ensure_windows();
    auto* form = new TForm(nullptr);
    form->SetCaption("Plus");
    form->SetColor(form_colour);
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-11);
    form->SetFont(&font);
    form->SetClientWidth(480);
    form->SetClientHeight(300);

    caption(form, 10, 8, "TCButton");
    auto* button = place<TCButton>(form, 10, 24, 90, 26);
    TPicture strip;
    make_strip(strip);
    TFont button_font;
    button_font.SetName("Arial");
    button_font.SetHeight(-13);
    button_font.SetColor(clWhite);
    button_font.SetStyle(TFontStyles() << fsBold);
    button->setfont(&button_font);
    button->set_caption("НАСТРОЙКА");
    button->set_nglyph(cb_2);
    button->set_isoutline(true);
    button->SetPicture(&strip);

    caption(form, 130, 8, "TFloatEdit: resting, edited");
    auto* resting = place<TFloatEdit>(form, 130, 24, 70, 22);
    resting->setValue(12.5f);
    // Both edits start out alike; only this one later gets the pointer, which must switch it to
    // editing mode, as checked after the grab.
    auto* edited = place<TFloatEdit>(form, 210, 24, 70, 22);
    edited->setValue(0.75f);

    caption(form, 10, 64, "TBevelXP: round frame, frame");
    auto* round = place<TBevelXP>(form, 10, 80, 120, 60);
    round->SetShapeXP(TBevelShapeXP::bsRoundFrame);
    auto* framed = place<TBevelXP>(form, 140, 80, 120, 60);
    framed->SetShapeXP(TBevelShapeXP::bsFrame);

    caption(form, 290, 64, "TProgressRuler");
    auto* ruler = place<TProgressRuler>(form, 290, 80, 180, 20);
    ruler->setPOS(540);

    caption(form, 10, 150, "TCCalendarBg: own cells, standard");
    auto* drawn = place<TCCalendarBg>(form, 10, 166, 220, 126);
    auto* standard = place<TCCalendarBg>(form, 250, 166, 220, 126);
    // Turning the current date off and fixing 15 March 2024 keeps both calendars the same on every
    // run.
    for (TCCalendarBg* cal : {drawn, standard}) {
        cal->SetUseCurrentDate(false);
        cal->SetYear(2024);
        cal->SetMonth(3);
        cal->SetDay(15);
    }
    // The head row gets 0x00704000, which is QColor (0x00, 0x40, 0x70); columns 5 and up get
    // 0x00D0D0FF, which is QColor (0xFF, 0xD0, 0xD0). Both colours are counted below, and only
    // this calendar has the handler.
    drawn->OnDrawCell = [drawn](TObject*, int col, int row, const TRect& r, TGridDrawState state) {
        TCanvas* c = drawn->Canvas();
        const bool weekend = col >= 5;
        c->Brush()->SetColor(row == 0               ? 0x00704000
                             : (state & gdSelected) ? 0x000080FF
                             : weekend              ? 0x00D0D0FF
                                                    : 0x00FFF0E0);
        c->FillRect(r);
        c->Font()->SetColor(row == 0 ? clWhite : clBlack);
        // The handler paints the background itself, so it draws the cell's text from CellText as
        // well.
        const std::string text = drawn->CellText(col, row);
        c->TextOut(r.Left + 3, r.Top + 2, text);
    };

    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    // The pointer enters before events are processed, so the editing look is already painted when
    // the picture is taken.
    vcl::testing::pointer_enter(edited);
    QApplication::processEvents();
    const QImage shot = form->client_widget()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 480);
    EXPECT_EQ(edited->mode(), TFloatEdit::editing);
    // Each control drew itself where it stands.
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(pixels_of_colour(rgb, QRect(10, 24, 90, 26), QColor(0x40, 0x80, 0xC0)), 500) << "the button";
    EXPECT_GT(pixels_of_colour(rgb, QRect(10, 166, 220, 126), QColor(0x00, 0x40, 0x70)), 200)
        << "the drawn calendar's head row";
    EXPECT_GT(pixels_of_colour(rgb, QRect(10, 166, 220, 126), QColor(0xFF, 0xD0, 0xD0)), 200)
        << "the drawn calendar's weekend";
    // A count of zero shows the handler's head colour never reaches the calendar without one.
    EXPECT_EQ(pixels_of_colour(rgb, QRect(250, 166, 220, 126), QColor(0x00, 0x40, 0x70)), 0)
        << "the standard calendar draws its own way";

    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    // The folder is not created here, so the save succeeds only if it already exists.
    const QString path = QString::fromUtf8(dir ? dir : ".") + "/own_controls_gallery.png";
    EXPECT_TRUE(shot.save(path));
    std::printf("gallery: %s\n", path.toUtf8().constData());
    TObject::Free(form);
}

} // namespace
