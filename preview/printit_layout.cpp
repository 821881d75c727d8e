// The preview window as designed: its controls in the order of the design table, each with its place,
// look and events, and its menu.

#include "preview/printit.h"

#include "platform/vcl/form_building.h"

namespace {

// As 0x00BBGGRR, 10837248 is 0x00A55D00: blue 165, green 93, red 0.
constexpr TColor form_color = 10837248;   // red 0, green 93, blue 165
constexpr TColor picture_color = 9064448; // red 0, green 80, blue 138
// The design's client area: its outer 556 x 516 less the tool window's frame, caption and menu.
constexpr int client_width = 548, client_height = 470;

using vcl::place;
using vcl::set_font;

TButton* button(TForm3* form, int left, int top, int width, int height, const char* caption,
                TAnchors anchors) {
    auto* b = place<TButton>(form, form, left, top, width, height);
    b->SetCaption(caption);
    b->SetAnchors(anchors);
    return b;
}

TMenuItem* item(TForm3* form, TMenuItem* parent, const char* caption) {
    auto* i = new TMenuItem(form);
    i->SetCaption(caption);
    parent->Add(i);
    return i;
}

} // namespace

void TForm3::build_controls() {
    build_form();
    // The menu first: the client area lies below it, and the controls are placed in the client area.
    build_menu();
    // The controls' design offsets below are in this 548 × 470 area, and their anchors keep them
    // to its edges as the window is resized.
    SetClientWidth(client_width);
    SetClientHeight(client_height);
    build_picture();
    build_frame_controls();
    build_print_and_zoom_buttons();
    build_dialogs();
}

void TForm3::build_form() {
    SetCaption("Предварительный просмотр");
    SetBorderStyle(bsSizeToolWin);
    // poMainFormCenter centres the window on the main form when it is shown, taking precedence
    // over the Left and Top set next.
    SetPosition(poMainFormCenter);
    SetLeft(368);
    SetTop(144);
    SetColor(form_color);
    SetShowHint(true);
    // The form sees key presses before its focused control, so Escape reaches FormKeyDown from
    // anywhere.
    SetKeyPreview(true);
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TForm3::build_menu() {
    // Items are built under the form's menu and attached as its menu bar only by SetMenu at the
    // end.
    MainMenu1 = new TMainMenu(this);
    N1 = item(this, MainMenu1->Items(), "Файл");
    N5 = item(this, N1, "Сохранить кадр...");
    N5->OnClick = [this](TObject* s) { N5Click(s); };
    // A caption of "-" makes this item a separator between saving and printing.
    N4 = item(this, N1, "-");
    N2 = item(this, N1, "Печать...");
    N2->OnClick = [this](TObject* s) { PrintClick(s); };
    N6 = item(this, N1, "Печать раскадровку клипа...");
    N6->OnClick = [this](TObject* s) { N6Click(s); };
    N3 = item(this, N1, "Свойства принтера");
    N3->OnClick = [this](TObject* s) { PrintPropClick(s); };
    N7 = item(this, MainMenu1->Items(), "Вид");
    // SetHiResPhoto enables this item only while the photo file can be read.
    ui_HiResPhoto = item(this, N7, "Фото высокого разрешения");
    ui_HiResPhoto->OnClick = [this](TObject* s) { ui_HiResPhotoClick(s); };
    SetMenu(MainMenu1);
}

// The frame in a scroll box.
void TForm3::build_picture() {
    // Anchored on all four sides, the picture area grows with the window.
    ScrollBox1 = place<TScrollBox>(this, this, 8, 4, 532, 382);
    ScrollBox1->SetAnchors(akLeft | akTop | akRight | akBottom);
    ScrollBox1->SetBorderStyle(bsNone);
    ScrollBox1->SetBevelKind(bkFlat);
    ScrollBox1->SetBevelInner(bvNone);
    ScrollBox1->SetBevelOuter(bvLowered);
    ScrollBox1->SetColor(picture_color);
    ScrollBox1->OnMouseWheelDown = [this](TObject* s, TShiftState sh, const TPoint& p, bool& h) {
        ScrollBox1MouseWheelDown(s, sh, p, h);
    };
    ScrollBox1->OnMouseWheelUp = [this](TObject* s, TShiftState sh, const TPoint& p, bool& h) {
        ScrollBox1MouseWheelUp(s, sh, p, h);
    };
    ScrollBox1->OnResize = [this](TObject* s) { ScrollBox1Resize(s); };

    // Inset by 2 pixels on each side of the 532 × 382 box, which gives 528 × 378; anchoring on all
    // sides keeps that margin as the box grows.
    PaintBox1 = place<TPaintBox>(this, ScrollBox1, 2, 2, 528, 378);
    PaintBox1->SetAnchors(akLeft | akTop | akRight | akBottom);
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };
    PaintBox1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
        PaintBox1MouseMove(s, sh, x, y);
    };
}

// The slider through the clip, the buttons either side of it and the frame number below it.
void TForm3::build_frame_controls() {
    // Sits between the step buttons: 8 + 41 + 5 = 54, and 54 + 440 + 5 = 499, Button5's left.
    ScrollBar1 = place<TScrollBar>(this, this, 54, 391, 440, 27);
    ScrollBar1->SetAnchors(akLeft | akRight | akBottom);
    ScrollBar1->SetKind(sbHorizontal);
    // With no page size, every position up to Max can be reached; Min 0 matches 0-based frames,
    // and LoadClip sets Max for each clip.
    ScrollBar1->SetPageSize(0);
    ScrollBar1->SetMin(0);
    ScrollBar1->OnChange = [this](TObject* s) { ScrollBar1Change(s); };

    Button4 = button(this, 8, 390, 41, 68, "<", akLeft | akBottom);
    set_font(Button4, "Arial", 37, true);
    Button4->SetHint("Предыдущий кадр");
    // Mouse-down and mouse-up instead of a click, so holding the button keeps stepping until it is
    // released.
    Button4->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Button4MouseDown(s, b, sh, x, y);
    };
    Button4->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Button4MouseUp(s, b, sh, x, y);
    };

    Button5 = button(this, 499, 389, 41, 68, ">", akRight | akBottom);
    set_font(Button5, "Arial", 37, true);
    Button5->SetHint("Следующий кадр");
    Button5->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Button5MouseDown(s, b, sh, x, y);
    };
    // Button5's release also goes to Button4MouseUp, the one handler that stops the step timer.
    Button5->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Button4MouseUp(s, b, sh, x, y);
    };

    mFrameLabel = place<TLabel>(this, this, 157, 444, 249, 14);
    mFrameLabel->SetAnchors(akLeft | akRight | akBottom);
    // Fixed width with centred text; the placeholder caption is replaced at the first UpdateFrame.
    mFrameLabel->SetAutoSize(false);
    mFrameLabel->SetAlignment(taCenter);
    set_font(mFrameLabel, "Arial", 11, true);
    mFrameLabel->SetCaption("FRAME LABEL 0|0");
}

void TForm3::build_print_and_zoom_buttons() {
    Button3 = button(this, 54, 423, 97, 34, "Печать", akLeft | akBottom);
    set_font(Button3, "Arial", 19, false);
    Button3->OnClick = [this](TObject* s) { PrintClick(s); };

    // The + and - buttons span 408 to 494, ending where the slider ends, left of Button5.
    Button1 = button(this, 408, 423, 41, 34, "+", akRight | akBottom);
    set_font(Button1, "Verdana", 21, true);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };

    Button2 = button(this, 453, 423, 41, 34, "-", akRight | akBottom);
    set_font(Button2, "Verdana", 21, true);
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}

void TForm3::build_dialogs() {
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetFilter("Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Все (*.*)|*.*");
    // Filter indexes count from 1, so 2 makes JPEG the default.
    SaveDialog1->SetFilterIndex(2);
    // Asks before overwriting, hides the read-only box, and restores the current directory after
    // the dialog.
    SaveDialog1->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofEnableSizing);

    PrintDialog1 = new TPrintDialog(this);
    PrinterSetupDialog1 = new TPrinterSetupDialog(this);

    TimerInc = new TTimer(this);
    // Off until a step button is pressed; step_frames sets its direction and interval.
    TimerInc->SetEnabled(false);
    TimerInc->OnTimer = [this](TObject* s) { TimerIncTimer(s); };
}
