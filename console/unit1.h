#pragma once
// TForm1, the operator's main window: the live video panel, the speed and limit displays, the status
// indicators, the clip list, the record button, the lens buttons, and the buttons for the settings
// dialog and for ending the program.
//
// Building the window starts most of the system: the recorder thread, the command-line switches, the
// display mode (800x600 at 75 Hz and maximised, unless "-admin"), the clip store, the radar with its
// polling thread and the lens. Closing it stops the status timer and the radar; destroying it shows
// the cursor, puts the display back and stops the recorder, which releases the camera.
//
// Everything runs on the window thread except the over-limit test, which a watch thread of the
// window runs every 10 ms so that no long call on the window thread (a lens command, a camera
// connection, a dialog's wait) can let a speeding vehicle pass unrecorded.
//
// The handlers are spread over files by job: construction and display (unit1.cpp, with the controls
// in unit1_layout.cpp), the live camera and the lens (unit1_camera.cpp), the status timer and the
// recording control (unit1_status.cpp), the clip list (unit1_clips.cpp).

#include "console/any_drag.h"
#include "console/controls/cbutton.h"
#include "console/over_limit_watch.h"
#include "console/thumbnail_cache.h"
#include "engine/core/holders.h"
#include "engine/recording/cliplist.h"
#include "engine/recording/framecap.h"
#include "platform/rxlib/rxclock.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TCONFIG;

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    // The controls, as designed.
    TCButton* CButton4;
    TCButton* CButton2;
    TRxClock* RxClock1;
    TPanel* Panel1;
    TLabel* lbCaptSpeed1;
    TLabel* lbCaptSpeed2;
    TLabel* lbSpeed1;
    TLabel* lbSpeed2;
    TLabel* Label5;
    TLabel* Label12;
    TLabel* lbLimSpeed1;
    TLabel* lbLimSpeed2;
    TPanel* Panel5;
    TShape* Shape4;
    TPanel* VIDEOWND;
    TCheckBox* cbVideoEnable;
    TStringGrid* ThumbList;
    TButton* btListUP;
    TButton* btListDOWN;
    TButton* Button6;
    TButton* Button7;
    TButton* recBut;
    TPanel* LensControl;
    TButton* butZoomIn;
    TButton* butZoomOut;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TLabel* Label13;
    TLabel* Label27;
    TLabel* lbAutoRecord;
    TLabel* labelVersion;
    TImage* Image1;
    TImage* Image2;
    TImage* Image3;
    TPopupMenu* PopupMenu1;
    TMenuItem* N3;
    TMenuItem* N2;
    TMenuItem* bAutoRecord;
    TMenuItem* N1;
    TPopupMenu* PopupMenu2;
    TMenuItem* PrintIT;
    TMenuItem* N5;
    TMenuItem* CDRRW1;
    TMenuItem* BurnCD;
    TMenuItem* N6;
    TMenuItem* DeleteClip;
    TTimer* TimeRefresh;

    // Construction and display.
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void CButton1Click(TObject* Sender);
    void CButton2Click(TObject* Sender);
    // Fills the flags record from the command line.
    void ParseCommandLine();
    // Clip list, radar, settings reload and radar settings, lens.
    void CreateDevices();

    // Live camera and lens.
    void cbVideoEnableClick(TObject* Sender);
    // Closes and opens the camera again when it is switched on (to take a new deinterlace setting).
    void ReconnectCamera();
    // Lets the settings dialog connect the camera again when apply changes the deinterlace setting.
    void AttachSettingsDialog(TCONFIG& dialog);
    void N1Click(TObject* Sender);
    void butZoomInMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void butZoomOutMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void butZoomInMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);

    // Status timer, over-limit test and recording control.
    void TimeRefreshTimer(TObject* Sender);
    // The over-limit test: the speed under test into the recorder's live_speed, and an automatic clip
    // when it is above the limit, recorded from the same reading; nothing while the radar holder is
    // empty. Safe to call from the watch thread.
    void TestOverLimit();
    // Fills the recorder's clip record from the radar and asks for a clip; false when a clip was
    // already running, so that this request did not count.
    bool StartRecord(bool manual);
    // The same with the record's values (all but `time`) as the caller took them.
    bool StartRecord(bool manual, const cliprecord_t& values);
    void RefreshStatus();
    // Tells the operator in a message box, once for each time the recorder finds that it cannot make
    // the clip folders, that no clip is recorded, what to do about it and that recording starts
    // again by itself; the status line's disk warning blinks meanwhile.
    void WarnOfMissingClipFolders();
    void ShowSpeedCaptions();
    void recButMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void recButMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void bAutoRecordClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);

    // The clip list (unit1_clips.cpp): rescans the clip store and repaints, keeping the selected clip
    // selected when new clips arrive on top and every listed clip's CD mark.
    void RefreshClipList();
    void ThumbListDrawCell(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State);
    // Opens the selected clip in the desktop's player (also Button6).
    void ThumbListDblClick(TObject* Sender);
    // The selected clip in the preview window, with its photo (also Button7).
    void PrintITClick(TObject* Sender);
    // Marks the selected clip for the CD, or takes the mark off.
    void CDRRW1Click(TObject* Sender);
    // Deletes the selected clip once the operator has said Yes to it.
    void DeleteClipClick(TObject* Sender);
    // The video, then its thumbnail; the photo stays. False when the clip could not be deleted.
    bool DeleteClipFiles(const clipname_t& clip);
    void PopupMenu2Popup(TObject* Sender);
    // Burns the marked clips (console/cd_burning.h).
    void BurnCDClick(TObject* Sender);
    // Both scroll buttons.
    void btListUPClick(TObject* Sender);
    // The selected row holds a clip (the grid keeps one empty row for an empty list).
    bool RowHoldsClip() const;

    framecap_t recorder;
    cliplist_t clip_list;
    ptr_t<TJPEGImage> thumb_image;
    // The thumbnails as drawn, decoded once each (through thumb_image).
    tvx::console::thumbnail_cache thumbnails;
    struct {
        std::int32_t width = 0;
        std::int32_t height = 0;
    } saved_screen_size;
    ptr_t<AnyDrag> drag_hook;

    // The status refresh runs once the 64-bit tick count is past this; 0 at start.
    ULONGLONG next_status_refresh = 0;
    bool status_blink = false;
    // A clip started by the record button or Space is held.
    bool manual_recording = false;

private:
    // The controls in the order of the design table, one step per panel.
    void build_controls();
    void build_form();
    void build_decoration();
    void build_header();
    void build_speeds();
    void build_video();
    void build_clip_list();
    void build_record_button();
    void build_lens();
    void build_status_line();
    void build_menus();
    void switch_display_mode();
    void install_drag_hooks();
    void connect_camera();
    void disconnect_camera();
    // The zoom key held now (VK_ADD or VK_SUBTRACT), 0 for none: a key's repeats and its second
    // delivery through the focused button send no further lens command.
    WORD held_zoom_key = 0;
    // The operator was told of the clip folders that cannot be made, and the recorder still cannot.
    bool missing_folders_told = false;
    // The tick of bAutoRecord, for the watch thread.
    std::atomic<bool> auto_record_armed{false};
    // One clip start at a time between the window thread and the watch thread.
    std::mutex start_lock;
    // Last, so that it stops first.
    over_limit_watch watch;
};

extern TForm1* Form1;

// The file version of the program, from the build.
std::string file_version_text();
// Free space above 500 MB on the current directory's drive. A drive that cannot be asked counts as
// full, so that the operator is warned.
bool disk_space_ok();
