#pragma once
// TCONFIG, the settings dialog (one instance for the run, CONFIG, shown modally from the main window):
// the radar's sensitivity (or range), mode and direction, the speed limit, the codec, deinterlacing,
// the style of the texts in the frames, the clip length, the places and two display options.
//
// The dialog keeps no copy of the settings: every show loads its controls from the radar object
// (when the radar is ready) and from cfg. Apply checks what the operator typed, hands the radar its
// settings, writes cfg, saves "config.dat" and loads the controls again; "Отмена" closes without
// applying. Texts stored in "config.dat" are code page 1251: a place with a character outside it
// is refused with a message, and a place or codec name longer than its slot is cut to fit.
//
// The layout is built in cfg_layout.cpp; the handlers are in cfg.cpp.

#include "platform/rxlib/curredit.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

#include <functional>

class TCONFIG : public TForm {
public:
    explicit TCONFIG(TComponent* Owner);

    // The controls, as designed.
    TPageControl* PageControl1;
    TTabSheet* TabSheet1;
    TLabel* lbTopicSens;
    TTrackBar* radarSensivity;
    TLabel* lbSensivity;
    TLabel* lbMobility;
    TComboBox* cbMobility;
    TLabel* lbDirection;
    TComboBox* cbDirection;
    TLabel* Label20;
    TRxCalcEdit* edSpeedLimit;
    TTabSheet* TabSheet2;
    TLabel* Label3;
    TComboBox* cbCodecs;
    TButton* butCodecProp;
    TCheckBox* CheckBox1;
    TCheckBox* Deinterlace;
    TLabel* Label5;
    TComboBox* cbVideoLabelFormat;
    TLabel* Label2;
    TEdit* edRecLength;
    TTabSheet* TabSheet3;
    TLabel* Label4;
    TComboBox* cDispositionComboBox;
    TCheckBox* cbProperSpeed;
    TLabel* lbProperSpeed;
    TCheckBox* bZoomControl;
    TButton* butApply;
    TButton* Button2;

    void FormShow(TObject* Sender);
    void TabSheet2Show(TObject* Sender);
    void radarSensivityChange(TObject* Sender);
    void cbMobilityChange(TObject* Sender);
    void DeinterlaceClick(TObject* Sender);
    void lbProperSpeedClick(TObject* Sender);
    void butApplyClick(TObject* Sender);
    void Button2Click(TObject* Sender);
    void butCodecPropClick(TObject* Sender);

    // Called after apply changed the deinterlace setting, so the owner connects the live camera again
    // with the new filter chain.
    std::function<void()> OnDeinterlaceChange;

private:
    // The form, then its tabs in order, then the buttons below them.
    void build_controls();
    void build_form();
    void build_radar_page();
    void build_recording_page();
    void build_video_control_page();
    void build_buttons();
    // Whether the radar controls hold the radar's own values: they were loaded from a ready radar at
    // the last show. Only then does apply hand them to the radar and to the settings.
    bool radar_values_shown = false;
};

extern TCONFIG* CONFIG;
