// The main window as designed: its controls in the order of the design table, each with its place,
// look and events.

#include "console/thumb_cell.h"
#include "console/unit1.h"
#include "console/unit1_artwork.h"
#include "platform/vcl/form_building.h"

namespace {

// form_color paints both the form and the clock face, so the clock blends into the window behind
// it.
constexpr TColor form_color = 10837248;
constexpr TColor form_font_color = 7358488;
constexpr TColor panel_color = 9918208;
constexpr TColor speed_color = 6044692;
constexpr TColor limit_caption_color = 16768176;
// video_color backs the video panel, the clip list and the status-line indicators; low_disk_calm
// in unit1_status.cpp has the same value, so a calm disk indicator matches its neighbours.
constexpr TColor video_color = 9457920;
constexpr TColor lens_color = 9195776;
// Same value as indicator_off in unit1_status.cpp, so each indicator starts in the colour the
// status refresh gives it while it is off.
constexpr TColor indicator_font_color = 6436352;

using vcl::place;
using vcl::set_font;

// Auto-size is turned off so the given width and height hold and the alignment has room to act; a
// caller that wants the label sized to its text turns it back on.
TLabel* label(TForm1* form, TWinControl* parent, int left, int top, int width, int height,
              const char* caption, TAlignment alignment) {
    auto* l = place<TLabel>(form, parent, left, top, width, height);
    l->SetAutoSize(false);
    l->SetAlignment(alignment);
    l->SetCaption(caption);
    return l;
}

TButton* button(TForm1* form, TWinControl* parent, int left, int top, int width, int height,
                const char* caption) {
    auto* b = place<TButton>(form, parent, left, top, width, height);
    b->SetCaption(caption);
    return b;
}

// Always 90 by 24; the strip bitmap is painted at exactly that size, so the picture and the button
// agree.
TCButton* picture_button(TForm1* form, int left, int top, const char* caption) {
    constexpr int width = 90, height = 24;
    auto* b = place<TCButton>(form, form, left, top, width, height);
    // Set up as the form stream sets it up: loading makes it track the pointer.
    b->BeginLoading();
    // Copied from the form's font so the charset and colour set in build_form carry over; only
    // face, height and style change.
    TFont f;
    f.Assign(*form->Font());
    f.SetName("Pragmatica");
    f.SetHeight(-16);
    f.SetStyle(TFontStyles() << fsBold);
    b->setfont(&f);
    b->set_caption(caption);
    b->set_nglyph(cb_2);
    TPicture strip;
    tvx::console::paint_button_strip(strip.Bitmap(), width, height);
    b->SetPicture(&strip);
    b->EndLoading();
    return b;
}

// A status-line indicator: dark letters on the video colour until the status refresh lights it.
TLabel* indicator(TForm1* form, int left, int width, const char* caption) {
    // Top 541 is just below the lower bar (top 536, height 5), so every indicator sits directly
    // under it, 16 pixels high.
    auto* l = label(form, form, left, 541, width, 16, caption, taCenter);
    l->SetTransparent(false);
    l->SetColor(video_color);
    set_font(l, "Arial", 12, true, indicator_font_color);
    return l;
}

TImage* bar(TForm1* form, int left, int top, int width, int height) {
    // Stretched, so a bitmap painted only to the bar's height fills whatever width the bar is
    // given.
    auto* i = place<TImage>(form, form, left, top, width, height);
    i->SetStretch(true);
    tvx::console::paint_bar(i->Picture()->Bitmap(), height);
    return i;
}

TMenuItem* item(TForm1* form, TMenu* menu, const char* caption) {
    // Each item is owned by the form and appended, so a menu lists its items in call order; a
    // caption of "-" makes a separator line.
    auto* i = new TMenuItem(form);
    i->SetCaption(caption);
    menu->Items()->Add(i);
    return i;
}

} // namespace

// The order is the design table's: decoration first so it stays below everything else, and menus
// last because they are attached to VIDEOWND and ThumbList, which must exist by then.
void TForm1::build_controls() {
    build_form();
    build_decoration();
    build_header();
    build_speeds();
    build_video();
    build_clip_list();
    build_record_button();
    build_lens();
    build_status_line();
    build_menus();

    // The timer is made after every control that its handler reads; it ticks every 10 ms, but
    // TimeRefreshTimer refreshes the status only once its own longer period has passed.
    TimeRefresh = new TTimer(this);
    TimeRefresh->SetInterval(10);
    TimeRefresh->OnTimer = [this](TObject* s) { TimeRefreshTimer(s); };
}

// KeyPreview lets the form's key handlers see keys before the focused control, so Space, the
// keypad plus and minus, and Ctrl act wherever the focus is.
void TForm1::build_form() {
    SetBorderStyle(bsNone);
    SetClientWidth(779);
    SetClientHeight(567);
    SetColor(form_color);
    TFont f;
    f.SetName("Arial");
    // The captions are Cyrillic; the charset makes the font supply those glyphs.
    f.SetCharset(RUSSIAN_CHARSET);
    f.SetColor(form_font_color);
    f.SetHeight(-11);
    SetFont(&f);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
}

// The decoration first, below every other control.
void TForm1::build_decoration() {
    // Image1 lies above the status line, Image2 under the header buttons, and Image3 at the bottom
    // right carries the banner.
    Image1 = bar(this, 8, 536, 770, 5);
    Image2 = bar(this, 7, 27, 777, 5);
    Image3 = place<TImage>(this, this, 592, 544, 186, 20);
    tvx::console::paint_banner(Image3->Picture()->Bitmap());
}

void TForm1::build_header() {
    CButton4 = picture_button(this, 13, 4, "Настройка");
    // The settings button is wired to CButton1Click, not to a handler named after CButton4.
    CButton4->OnClick = [this](TObject* s) { CButton1Click(s); };
    CButton2 = picture_button(this, 108, 3, "Выход");
    CButton2->OnClick = [this](TObject* s) { CButton2Click(s); };

    RxClock1 = place<TRxClock>(this, this, 691, 9, 89, 17);
    RxClock1->SetShowSeconds(false);
    RxClock1->SetColor(form_color);
    set_font(RxClock1, "Niamey", 21, true);
}

// The two speed columns are 139 wide at 5 and 145; ShowSpeedCaptions moves the second to the
// first's left plus its width plus one, 5 + 139 + 1 = 145, its designed place, or to 5 when the
// first is hidden.
void TForm1::build_speeds() {
    Panel1 = place<TPanel>(this, this, 8, 41, 537, 488);
    Panel1->SetColor(panel_color);
    // Left empty here: ShowSpeedCaptions sets the caption text for the radar mode.
    lbCaptSpeed1 = label(this, Panel1, 5, 4, 139, 42, "", taCenter);
    lbCaptSpeed2 = label(this, Panel1, 145, 4, 139, 42, "", taCenter);
    for (TLabel* caption : {lbCaptSpeed1, lbCaptSpeed2}) {
        caption->SetTransparent(false);
        set_font(caption, "Verdana", 11, true);
    }
    // The speed figures overlap the caption boxes and show 0 until the first status refresh writes
    // the readings.
    lbSpeed1 = label(this, Panel1, 5, 10, 139, 32, "0", taCenter);
    lbSpeed2 = label(this, Panel1, 145, 10, 139, 34, "0", taCenter);
    for (TLabel* speed : {lbSpeed1, lbSpeed2}) {
        speed->SetTransparent(true);
        set_font(speed, "Verdana", 32, true, speed_color);
    }
    Label5 = label(this, Panel1, 392, 3, 137, 43, "ограничение, км/ч", taRightJustify);
    Label5->SetTransparent(false);
    Label5->SetColor(limit_caption_color);
    // Label12 is 52 wide with its right edge at 527, inside Label5's box (392 to 529); show_limit
    // keeps that edge and widens the label leftwards for a three-digit limit.
    Label12 = label(this, Panel1, 475, 12, 52, 39, "50", taRightJustify);
    Label12->SetTransparent(true);
    set_font(Label12, "Niamey", 32, true);
    // Hidden until a clip records; RefreshStatus then blinks them with the recorded speeds, padded
    // by spaces as this placeholder is. Their lefts differ by 140, the same shift
    // ShowSpeedCaptions applies to the second column.
    lbLimSpeed1 = label(this, Panel1, 112, 25, 32, 23, " 110 ", taRightJustify);
    lbLimSpeed2 = label(this, Panel1, 252, 25, 30, 23, " 110 ", taRightJustify);
    for (TLabel* blink : {lbLimSpeed1, lbLimSpeed2}) {
        blink->SetTransparent(false);
        blink->SetColor(clRed);
        set_font(blink, "Impact", 19, false, clWhite);
        blink->SetVisible(false);
    }
}

void TForm1::build_video() {
    Panel5 = place<TPanel>(this, this, 12, 89, 525, 405);
    Panel5->SetColor(panel_color);
    // The frame starts at 4 with a 3-pixel pen, so the video panel at 7 sits just inside it: 518 =
    // 512 + 2 × 3.
    Shape4 = place<TShape>(this, Panel5, 4, 4, 518, 390);
    Shape4->Brush()->SetStyle(bsClear);
    Shape4->Pen()->SetWidth(3);
    VIDEOWND = place<TPanel>(this, Panel5, 7, 7, 512, 384);
    VIDEOWND->SetCaption("VIDEOCAM #1");
    VIDEOWND->SetColor(video_color);
    set_font(VIDEOWND, "Arial", 24, true, speed_color);
    // RefreshStatus ticks this box when the flags record asks the camera to run.
    cbVideoEnable = place<TCheckBox>(this, Panel5, 503, 8, 13, 13);
    cbVideoEnable->OnClick = [this](TObject* s) { cbVideoEnableClick(s); };
}

void TForm1::build_clip_list() {
    // One column and no fixed rows or columns, one clip per 130-pixel row; with default drawing
    // off, ThumbListDrawCell paints every cell, including the single empty row the grid starts
    // with.
    ThumbList = place<TStringGrid>(this, this, 552, 80, 225, 449);
    ThumbList->SetBorderStyle(bsNone);
    ThumbList->SetColor(video_color);
    ThumbList->SetColCount(1);
    ThumbList->SetFixedCols(0);
    ThumbList->SetFixedRows(0);
    ThumbList->SetRowCount(1);
    ThumbList->SetDefaultColWidth(205);
    ThumbList->SetDefaultRowHeight(130);
    // Lines show until the first RefreshClipList, which sets the width to 0 while no clip is
    // listed.
    ThumbList->SetGridLineWidth(tvx::console::thumb_grid_line_width);
    ThumbList->SetScrollBars(ssVertical);
    ThumbList->SetDefaultDrawing(false);
    ThumbList->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        ThumbListDrawCell(s, c, r, rect, st);
    };
    ThumbList->OnDblClick = [this](TObject* s) { ThumbListDblClick(s); };
    btListUP = button(this, this, 744, 192, 33, 74, "^");
    // Both scroll buttons share btListUPClick, which tells them apart by Sender and moves the
    // selection one row within the row count.
    btListUP->OnClick = [this](TObject* s) { btListUPClick(s); };
    btListDOWN = button(this, this, 744, 319, 33, 82, "v");
    btListDOWN->OnClick = [this](TObject* s) { btListUPClick(s); };
    Button6 = button(this, this, 667, 39, 109, 35, "ПРОСМОТР");
    // Button6 opens the selected clip through the double-click handler and Button7 prints it
    // through the menu's print handler.
    Button6->OnClick = [this](TObject* s) { ThumbListDblClick(s); };
    Button7 = button(this, this, 552, 39, 110, 35, "ПЕЧАТЬ");
    Button7->OnClick = [this](TObject* s) { PrintITClick(s); };
}

void TForm1::build_record_button() {
    recBut = button(this, this, 416, 491, 121, 33, "Записать клип");
    recBut->SetDefault(true);
    set_font(recBut, "Verdana", 13, true);
    // Press starts a manual clip and release stops it; the button's keys go to the form's key
    // handlers, so Space records here too.
    recBut->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        recButMouseDown(s, b, sh, x, y);
    };
    recBut->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        recButMouseUp(s, b, sh, x, y);
    };
    recBut->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    recBut->OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
}

void TForm1::build_lens() {
    LensControl = place<TPanel>(this, this, 13, 489, 160, 41);
    LensControl->SetColor(lens_color);
    butZoomIn = button(this, LensControl, 80, 4, 37, 35, "+");
    butZoomOut = button(this, LensControl, 119, 4, 37, 35, "-");
    // Zoom is press and hold: each button's mouse-down starts its direction.
    butZoomIn->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        butZoomInMouseDown(s, b, sh, x, y);
    };
    butZoomOut->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        butZoomOutMouseDown(s, b, sh, x, y);
    };
    for (TButton* zoom : {butZoomIn, butZoomOut})
        zoom->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            butZoomInMouseUp(s, b, sh, x, y);
        };
    Button3 = button(this, LensControl, 32, 4, 37, 35, "AF");
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    // The two small focus buttons are stacked: 8 to 21 and 22 to 39 inside the 41-pixel panel.
    Button4 = button(this, LensControl, 4, 8, 25, 13, "F+");
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    Button5 = button(this, LensControl, 4, 22, 25, 17, "F -");
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
}

void TForm1::build_status_line() {
    // Lefts and widths leave one-pixel gaps: 8 + 89 = 97, next at 98; 98 + 119 = 217, next at 218.
    // RefreshStatus recolours all three.
    Label13 = indicator(this, 8, 89, "радар");
    Label27 = indicator(this, 98, 119, "HDD переполнен");
    lbAutoRecord = indicator(this, 218, 107, "автозапись");
    // Sized to its text, ending left of the banner: at the right end of the window the version is cut
    // and crossed by the bar above the banner.
    labelVersion = label(this, this, 528, 543, 60, 14, "", taRightJustify);
    labelVersion->SetAutoSize(true);
}

void TForm1::build_menus() {
    // PopupMenu1 belongs to the video window; its first item is a disabled default entry that
    // serves as a heading.
    PopupMenu1 = new TPopupMenu(this);
    N3 = item(this, PopupMenu1, "видеокамера общего обзора");
    N3->SetDefault(true);
    N3->SetEnabled(false);
    N2 = item(this, PopupMenu1, "-");
    bAutoRecord = item(this, PopupMenu1, "Вкл. запись при превышении");
    // Checked at start; bAutoRecordClick flips the check and copies it into auto_record_armed,
    // which TestOverLimit requires before it starts a clip.
    bAutoRecord->SetChecked(true);
    bAutoRecord->OnClick = [this](TObject* s) { bAutoRecordClick(s); };
    N1 = item(this, PopupMenu1, "Свойства");
    N1->OnClick = [this](TObject* s) { N1Click(s); };
    VIDEOWND->SetPopupMenu(PopupMenu1);

    // Items start enabled here; PopupMenu2Popup disables them all and re-enables only those that
    // fit the selected row each time the menu opens.
    PopupMenu2 = new TPopupMenu(this);
    PrintIT = item(this, PopupMenu2, "Печать");
    N5 = item(this, PopupMenu2, "-");
    CDRRW1 = item(this, PopupMenu2, "Записать на CD");
    BurnCD = item(this, PopupMenu2, "Начать запись CD");
    N6 = item(this, PopupMenu2, "-");
    DeleteClip = item(this, PopupMenu2, "Удалить");
    // DeleteClipClick returns unless the selected row holds a clip, so the shortcut does nothing
    // on the empty row.
    DeleteClip->SetShortCut(ShortCut(VK_DELETE, 0));
    PopupMenu2->OnPopup = [this](TObject* s) { PopupMenu2Popup(s); };
    PrintIT->OnClick = [this](TObject* s) { PrintITClick(s); };
    CDRRW1->OnClick = [this](TObject* s) { CDRRW1Click(s); };
    BurnCD->OnClick = [this](TObject* s) { BurnCDClick(s); };
    DeleteClip->OnClick = [this](TObject* s) { DeleteClipClick(s); };
    ThumbList->SetPopupMenu(PopupMenu2);
}
