// One form holding one of each control the windows use, rendered offscreen to a PNG among the test
// artifacts so that a person can look at it.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QTest>
#include <cstdlib>

#include "console/controls/cbutton.h"
#include "platform/rxlib/curredit.h"
#include "platform/rxlib/rxclock.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widget_bridge.h"
#include "tests/console/controls/picture_counts.h"

namespace {

using tvx::test::pixels_of_colour;

// Each control's owner is the parent's form, or the parent itself when no form is found, so
// freeing the form at the end also frees the controls it owns; the parent decides where the
// control is drawn, and the bounds are relative to that parent.
template <class C> C* place(TWinControl* parent, int l, int t, int w, int h) {
    auto* c = new C(GetParentForm(parent) ? static_cast<TComponent*>(GetParentForm(parent)) : parent);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

TEST(Gallery, EveryControlOnOneFormRendersToAPicture) {
    vcl::ensure_windows();
    auto* form = new TForm(nullptr);
    form->SetCaption("Галерея");
    form->SetBorderStyle(bsSingle);
    // Colours are TColor values in 0x00BBGGRR order, the reverse of QColor's red, green, blue; the
    // checks near the end depend on this.
    form->SetColor(0x00A55D00);
    TFont font;
    font.SetName("Arial");
    // A negative height gives the character height in pixels rather than the cell height.
    font.SetHeight(-11);
    form->SetFont(&font);

    auto* menu = new TMainMenu(form);
    for (const char* caption : {"Файл", "Вид"}) {
        auto* item = new TMenuItem(form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    form->SetMenu(menu);
    form->SetClientWidth(640);
    form->SetClientHeight(420);

    // The panel covers client x 8..207 and y 8..127, so the check of pixel (203, 13) lands on its
    // background and not on its centred caption.
    auto* panel = place<TPanel>(form, 8, 8, 200, 120);
    panel->SetColor(0x00975700);
    panel->SetCaption("TPanel");
    // A copy of the form's font with only its colour changed, so the panel's text turns white
    // while the form's font object stays as it was.
    TFont white;
    white.Assign(font);
    white.SetColor(clWhite);
    panel->SetFont(&white);
    auto* label = place<TLabel>(panel, 8, 8, 100, 16);
    label->SetCaption("ограничение, км/ч");
    // The label sits at (8, 40) inside the panel at (8, 8), which is client (16, 48), the corner
    // of the rectangle the speed check counts in.
    auto* big = place<TLabel>(panel, 8, 40, 180, 40);
    TFont speed;
    speed.SetName("Verdana");
    speed.SetHeight(-32);
    speed.SetStyle(TFontStyles() << fsBold);
    // 0x005C3C14 is the QColor (0x14, 0x3C, 0x5C) that the speed check counts.
    speed.SetColor(0x005C3C14);
    big->SetFont(&speed);
    big->SetCaption("110");
    auto* shape = place<TShape>(panel, 140, 80, 50, 30);
    // With a clear brush only the yellow outline is drawn, and the panel shows through inside the
    // shape.
    shape->Brush()->SetStyle(bsClear);
    shape->Pen()->SetWidth(3);
    shape->Pen()->SetColor(clYellow);

    auto* button = place<TButton>(form, 216, 8, 121, 33);
    button->SetCaption("Записать клип");
    auto* check = place<TCheckBox>(form, 216, 48, 150, 17);
    check->SetCaption("Deinterlace");
    check->SetChecked(true);
    auto* edit = place<TEdit>(form, 216, 72, 121, 21);
    edit->SetText("10");
    auto* combo = place<TComboBox>(form, 216, 100, 145, 21);
    // The items are added before SetItemIndex(1), because the index must name an existing entry,
    // here the second one.
    combo->SetStyle(csDropDownList);
    combo->Items()->Add("стационарный");
    combo->Items()->Add("в движении");
    combo->SetItemIndex(1);

    auto* group = place<TGroupBox>(form, 8, 136, 200, 90);
    group->SetCaption("Источник видео:");
    auto* track = place<TTrackBar>(group, 8, 24, 180, 40);
    track->SetMax(100);
    track->SetPosition(60);
    track->SetFrequency(10);

    auto* pages = place<TPageControl>(form, 376, 8, 256, 140);
    // The sheets are owned by the form and joined to the page control through SetPageControl, so
    // Pages(0) below exists only because this loop has made at least one sheet.
    for (const char* caption : {"Радар", "Видеозапись", "Видеоконтроль"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    auto* calc = place<TRxCalcEdit>(pages->Pages(0), 8, 8, 80, 21);
    calc->SetDecimalPlaces(0);
    calc->SetZeroEmpty(false);
    calc->SetValue(60);
    auto* clock = place<TRxClock>(pages->Pages(0), 8, 40, 89, 24);
    clock->SetShowSeconds(false);
    // A fixed time of 12:34 keeps the clock face the same on every run; the comma expression
    // clears the struct first and then sets hour and minute.
    clock->time_source = [](SYSTEMTIME& t) { t = SYSTEMTIME{}, t.wHour = 12, t.wMinute = 34; };

    auto* grid = place<TStringGrid>(form, 216, 136, 150, 200);
    grid->SetColCount(1);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    // Six rows of 60 pixels plus grid lines are taller than the 200-pixel grid, so the vertical
    // scroll bar has something to scroll.
    grid->SetRowCount(6);
    grid->SetDefaultColWidth(130);
    grid->SetDefaultRowHeight(60);
    grid->SetGridLineWidth(2);
    grid->SetScrollBars(ssVertical);
    // With default drawing off, every cell is painted only by OnDrawCell below.
    grid->SetDefaultDrawing(false);
    grid->SetColor(0x00905100);
    grid->OnDrawCell = [grid](TObject*, int, int row, const TRect& r, TGridDrawState s) {
        TCanvas* c = grid->Canvas();
        // Unselected cells get 0x00704000, which is QColor (0x00, 0x40, 0x70), and the grid check
        // needs more than 1000 pixels of it.
        c->Brush()->SetColor((s & gdSelected) ? 0x00C08040 : 0x00704000);
        c->FillRect(r);
        c->Font()->SetColor(clWhite);
        c->TextOut(r.Left + 4, r.Top + 4, "clip " + std::to_string(row));
    };

    auto* scroll_box = place<TScrollBox>(form, 376, 156, 256, 120);
    scroll_box->SetColor(0x008A5000);
    // The paint box lies at (2, 2) inside the scroll box at (376, 156). The paint-box check reads
    // client (428, 208), which is (50, 50) in the box: inside the navy rectangle, and off the
    // diagonal line, which at x 50 is near y 43.
    auto* paint = place<TPaintBox>(scroll_box, 2, 2, 252, 116);
    paint->OnPaint = [paint](TObject*) {
        TCanvas* c = paint->Canvas();
        c->Brush()->SetColor(clNavy);
        c->FillRect(Rect(10, 10, 120, 100));
        c->Pen()->SetColor(clWhite);
        c->MoveTo(10, 10);
        c->LineTo(120, 100);
    };
    auto* bar = place<TScrollBar>(form, 376, 284, 256, 20);
    bar->SetMax(100);
    bar->SetPosition(30);

    auto* image = place<TImage>(form, 8, 236, 64, 64);
    TBitmap* pic = image->Picture()->Bitmap();
    pic->SetPixelFormat(pf24bit);
    pic->SetSize(64, 64);
    // Each pixel takes red = x * 4, green = y * 4 and blue 0x80, so image pixel (10, 10), which is
    // client (18, 246), reads QColor (40, 40, 128).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pic->Canvas()->SetPixel(x, y, TColor((x * 4) | (y * 4) << 8 | 0x80 << 16));

    auto* cbutton = place<TCButton>(form, 80, 236, 90, 24);
    TPicture strip;
    TBitmap* s = strip.Bitmap();
    s->SetPixelFormat(pf24bit);
    // The strip is two 90-pixel frames side by side on a fuchsia ground, with faces at x 2..87 and
    // 92..177; 0x00C08040 is QColor (0x40, 0x80, 0xC0), the colour the button check counts.
    s->SetSize(180, 24);
    s->Canvas()->Brush()->SetColor(clFuchsia);
    s->Canvas()->FillRect(Rect(0, 0, 180, 24));
    s->Canvas()->Brush()->SetColor(0x00C08040);
    s->Canvas()->FillRect(Rect(2, 2, 88, 22));
    s->Canvas()->Brush()->SetColor(0x00804020);
    s->Canvas()->FillRect(Rect(92, 2, 178, 22));
    TFont bf;
    bf.SetName("Arial");
    bf.SetHeight(-13);
    bf.SetColor(clWhite);
    bf.SetStyle(TFontStyles() << fsBold);
    cbutton->setfont(&bf);
    cbutton->set_caption("НАСТРОЙКА");
    cbutton->set_nglyph(cb_2);
    cbutton->SetPicture(&strip);

    auto* popup = new TPopupMenu(form);
    panel->SetPopupMenu(popup);
    auto* timer = new TTimer(form);
    // The timer stays disabled, so it never fires while the picture is taken.
    timer->SetEnabled(false);

    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    // Pending paint events are handled before the grab, so every control has drawn itself.
    QApplication::processEvents();
    const QImage shot = form->widget()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 640);

    // Each control drew itself where it stands.
    const QImage client = form->client_widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(client.pixelColor(8 + 195, 8 + 5), QColor(0x00, 0x57, 0x97)) << "the panel";
    EXPECT_GT(pixels_of_colour(client, QRect(16, 48, 180, 40), QColor(0x14, 0x3C, 0x5C)), 50) << "the speed";
    EXPECT_EQ(client.pixelColor(376 + 2 + 50, 156 + 2 + 50), QColor(0, 0, 128)) << "the paint box";
    EXPECT_EQ(client.pixelColor(8 + 10, 236 + 10), QColor(40, 40, 128)) << "the image";
    EXPECT_GT(pixels_of_colour(client, QRect(80, 236, 90, 24), QColor(0x40, 0x80, 0xC0)), 500)
        << "the button";
    EXPECT_GT(pixels_of_colour(client, QRect(216, 136, 150, 200), QColor(0x00, 0x40, 0x70)), 1000)
        << "the grid";

    // Without TARVEX_TEST_ARTIFACTS the picture goes to the current directory, and mkpath creates
    // the folder when it is missing.
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const QString folder = QString::fromUtf8(dir ? dir : ".");
    QDir().mkpath(folder);
    const QString path = folder + "/vcl_gallery.png";
    EXPECT_TRUE(shot.save(path));
    std::printf("gallery: %s\n", path.toUtf8().constData());
    // Freeing the form also frees the controls that place gave it as their owner.
    TObject::Free(form);
}

} // namespace
