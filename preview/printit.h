#pragma once
// TForm3, the preview window: one recorded clip frame by frame, stretched over its picture area, zoomed
// in steps of 0.25 and panned by dragging, stepped with a slider and two auto-repeating buttons; the
// shown picture saved as BMP or JPEG; the clip's high-resolution photo shown when it exists; the shown
// picture or a twelve-frame storyboard printed.
//
// The console opens a clip with LoadClip, names its photo with SetHiResPhoto and shows the window
// without making it modal; closing it only hides it. A clip that cannot be shown, a picture that
// cannot be printed or saved gets a message; the window writes nothing but the frame the operator
// saves. User-interface thread only.

#include <string>

#include "engine/core/holders.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/print_dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "preview/avi_frame_unpack.h"
#include "preview/gdi/gdi_bitmap.h"
#include "preview/gdi/gdi_canvas.h"

class TForm3 : public TForm {
public:
    explicit TForm3(TComponent* Owner);
    ~TForm3() override;

    // The controls, as designed.
    TScrollBox* ScrollBox1;
    TPaintBox* PaintBox1;
    TScrollBar* ScrollBar1;
    TButton* Button4;
    TButton* Button5;
    TLabel* mFrameLabel;
    TButton* Button3;
    TButton* Button1;
    TButton* Button2;
    TSaveDialog* SaveDialog1;
    TPrintDialog* PrintDialog1;
    TPrinterSetupDialog* PrinterSetupDialog1;
    TTimer* TimerInc;
    TMainMenu* MainMenu1;
    TMenuItem* N1;
    TMenuItem* N5;
    TMenuItem* N4;
    TMenuItem* N2;
    TMenuItem* N6;
    TMenuItem* N3;
    TMenuItem* N7;
    TMenuItem* ui_HiResPhoto;

    // Opens the clip at the path (narrow, "\" or "/") and shows its first frame at zoom 1.
    void LoadClip(const std::string& path);
    // Keeps the path of the clip's photo; the photo command is enabled exactly when it can be read.
    void SetHiResPhoto(const std::string& path);
    // The picture's GDI+ copy, the frame label and the view, after every change of frame.
    void UpdateFrame();
    // The destination rectangle, the pan held so that the picture covers the paint box.
    void ClampView();

    void PaintBox1Paint(TObject* Sender);
    void ScrollBar1Change(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void ScrollBox1MouseWheelUp(TObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled);
    void ScrollBox1MouseWheelDown(TObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled);
    void PaintBox1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void ScrollBox1Resize(TObject* Sender);
    void Button5MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Button4MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Button4MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void TimerIncTimer(TObject* Sender);
    void N5Click(TObject* Sender);
    void ui_HiResPhotoClick(TObject* Sender);
    // Escape closes (hides) the window, whichever of its controls has the focus.
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    // Printing: the printer setup, and the print dialog before each of the two prints.
    void PrintPropClick(TObject* Sender);
    void PrintClick(TObject* Sender);
    void N6Click(TObject* Sender);
    // The shown picture alone on a page; false, after a message, when there is no printer or nothing is
    // shown.
    bool PrintFrame();
    // Twelve frames spread over the clip on one page; false, after a message, when there is no printer
    // or no clip open.
    bool PrintStoryboard();

    AVIFrameUnpackT reader;
    ptr_t<Graphics::TBitmap> frame; // the picture shown: the current frame or the photo
    ptr_t<GDICanvas> canvas;        // made at the first paint
    ptr_t<GDIBitmap> picture;       // made at the first frame update
    std::string photo_path;
    float zoom = 1.0f;
    int pan_x = 0;
    int pan_y = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // where the picture is drawn in the paint box

private:
    // The form, its menu, then its controls from the picture down.
    void build_controls();
    void build_form();
    void build_menu();
    void build_picture();
    void build_frame_controls();
    void build_print_and_zoom_buttons();
    void build_dialogs();
    // Frame k of the clip into the frame bitmap, which then has the clip's size; false (the bitmap
    // as it was) when it cannot be read.
    bool show_clip_frame(int k);
    void step_frames(int direction);
    void zoom_by(float step);
    // A message box owned by this window, with its caption.
    void tell(const std::string& text, unsigned icon);
};

extern TForm3* Form3;
