#pragma once
// Tvideo_config, the library's own modal dialog "Video Configuration" for one capture object: the
// capture device, crossbar input, video standard, four picture properties, colour, backlight
// compensation and the overlay and preview switches. Every change is applied to the device at once;
// closing the dialog (the close box, "Закрыть" or Enter) saves the device's settings in the registry.
// It also opens the driver's property pages and, around the deinterlace filter's pages, loads and
// saves "deinterlace.bin". Shown by CVIDEO::ExecDialog and CVIDEO::ExecDialogNoVideoChange.

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "video/cvideo.h"

#include <string>
#include <vector>

class Tvideo_config : public TForm {
public:
    explicit Tvideo_config(TComponent* AOwner);

    // Fills CaptureDev and loads the settings of the device selected (the open one, else the first).
    void FillDeviceList();
    // Enables or disables the controls inside Panel1.
    void EnablePanel(bool enabled);
    // With a sender (the user chose an entry) the chosen device is opened and started; in every case
    // its settings are loaded into the controls.
    void CaptureDevChange(TObject* Sender);
    // Takes the controls into the settings record and applies it.
    void TrBrightnessChange(TObject* Sender);
    void bDriverPropsClick(TObject* Sender);
    void Button2Click(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    CVIDEO* cvideo = nullptr;
    ParamVideo* params = nullptr;
    bool updating = false;

    TLabel* Label1;
    TComboBox* CaptureDev;
    TButton* Button1;
    TButton* bDriverProps;
    TPanel* Panel1;
    TImage* Image1;
    TGroupBox* GroupBox1;
    TComboBox* VideoSource;
    TTrackBar* TrBrightness;
    TTrackBar* TrContrast;
    TTrackBar* TrSaturation;
    TTrackBar* TrHue;
    TGroupBox* GroupBox2;
    TComboBox* VideoFormat;
    TCheckBox* BlackWhite;
    TCheckBox* BLcompensation;
    TCheckBox* OverlayMixer;
    TCheckBox* PreviewMode;
    TButton* Button2;

private:
    // The four bars with the records they edit.
    std::vector<std::pair<TTrackBar*, ParamValue ParamVideo::*>> bars() const;
    // The device list's entries as the capture object gave them.
    std::vector<std::u16string> devices;
    // The crossbar input number behind each entry of VideoSource.
    std::vector<long> sourceInputs;
};
