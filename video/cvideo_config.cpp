// The library's settings dialog, and the capture object's calls that show it.

#include "video/cvideo_config.h"

#include "platform/vcl/form_building.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/vcl_hooks/property_frames.h"
#include "platform/win32/codepage.h"
#include "video/video_standards.h"

#include <memory>

namespace {

// Device names and crossbar input names in the window layer's UTF-8, through the library's code page.
std::string window_text(const std::u16string& text) {
    return tvx::win32::cp1251_to_utf8(tvx::win32::utf16_to_cp1251(text));
}

// Builds one of the four picture bars. The 0 to 100 range is only a placeholder until
// CaptureDevChange loads the device's own range. Every bar reports to TrBrightnessChange, which
// reads back all the controls and not only the one that moved.
TTrackBar* picture_bar(Tvideo_config* form, const char* name, int left, const char* hint) {
    auto* bar = vcl::place_named<TTrackBar>(form, form->Panel1, name, left, 75, 33, 134);
    bar->SetOrientation(trVertical);
    bar->SetParams(0, 0, 100);
    bar->SetPageSize(1);
    bar->SetFrequency(5);
    bar->SetTickMarks(tmBoth);
    bar->SetThumbLength(12);
    bar->SetHint(hint);
    bar->SetShowHint(true);
    bar->OnChange = [form](TObject* sender) { form->TrBrightnessChange(sender); };
    return bar;
}

// Builds a check box in the right-hand column at x 176. A click goes to the same handler as the
// bars, so every box writes the whole settings record.
TCheckBox* switch_box(Tvideo_config* form, const char* name, int top, int width, const char* caption) {
    auto* box = vcl::place_named<TCheckBox>(form, form->Panel1, name, 176, top, width, 17);
    box->SetCaption(caption);
    // The column ends at the panel's edge; the dialog's face, condensed, fits the captions into it.
    box->Font()->SetName("Arial Narrow");
    box->OnClick = [form](TObject* sender) { form->TrBrightnessChange(sender); };
    return box;
}

} // namespace

// Builds the whole top-most tool window in code. Nothing is loaded here: the device list and
// settings come from FillDeviceList, which needs cvideo to be set first.
Tvideo_config::Tvideo_config(TComponent* AOwner) : TForm(AOwner) {
    SetName("video_config");
    SetCaption("Video Configuration");
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    // Moves the window but keeps its current size; the two client-size calls that follow set the
    // real size.
    SetBounds(495, 257, Width(), Height());
    SetClientWidth(345);
    SetClientHeight(313);
    Font()->SetName("MS Sans Serif");
    Font()->SetSize(8);
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

    Label1 = vcl::place_named<TLabel>(this, this, "Label1", 8, 8, 329, 16);
    Label1->SetAutoSize(false);
    Label1->SetCaption("Устройство ВидеоЗахвата");
    Label1->SetColor(clInfoBk);
    Label1->Font()->SetName("Tahoma");
    Label1->Font()->SetCharset(RUSSIAN_CHARSET);

    CaptureDev = vcl::place_named<TComboBox>(this, this, "CaptureDev", 8, 27, 300, 21);
    CaptureDev->SetStyle(csDropDownList);
    CaptureDev->OnChange = [this](TObject* sender) { CaptureDevChange(sender); };

    // Under the panel, as laid out; it is the default and the cancel button, so Enter and Escape
    // close the dialog.
    Button1 = vcl::place_named<TButton>(this, this, "Button1", 254, 270, 75, 27);
    Button1->SetCaption("Закрыть");
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    Button1->SetModalResult(mrOk);

    bDriverProps = vcl::place_named<TButton>(this, this, "bDriverProps", 312, 27, 24, 21);
    bDriverProps->SetCaption("...");
    bDriverProps->SetEnabled(false);
    bDriverProps->Font()->SetName("Arial");
    bDriverProps->Font()->SetHeight(15);
    bDriverProps->Font()->SetStyle(TFontStyles() << fsBold);
    bDriverProps->OnClick = [this](TObject* sender) { bDriverPropsClick(sender); };

    // Panel1 holds every control that EnablePanel switches; CaptureDev, bDriverProps and Button1
    // sit outside it.
    Panel1 = vcl::place_named<TPanel>(this, this, "Panel1", 8, 56, 329, 249);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);

    Image1 = vcl::place_named<TImage>(this, Panel1, "Image1", 11, 208, 142, 33);
    Image1->SetTransparent(true);

    GroupBox1 = vcl::place_named<TGroupBox>(this, Panel1, "GroupBox1", 8, 8, 161, 57);
    GroupBox1->SetCaption("Источник видео:");
    VideoSource = vcl::place_named<TComboBox>(this, GroupBox1, "VideoSource", 12, 16, 137, 21);
    VideoSource->SetStyle(csDropDownList);
    VideoSource->OnChange = [this](TObject* sender) { TrBrightnessChange(sender); };

    TrBrightness = picture_bar(this, "TrBrightness", 13, "Brightness");
    TrContrast = picture_bar(this, "TrContrast", 48, "Contrast");
    TrSaturation = picture_bar(this, "TrSaturation", 85, "Saturation");
    TrHue = picture_bar(this, "TrHue", 120, "Hue");

    GroupBox2 = vcl::place_named<TGroupBox>(this, Panel1, "GroupBox2", 176, 8, 129, 57);
    GroupBox2->SetCaption("Формат видео:");
    VideoFormat = vcl::place_named<TComboBox>(this, GroupBox2, "VideoFormat", 8, 20, 113, 21);
    VideoFormat->SetStyle(csDropDownList);
    // Items follow the order of video_standards, so an item index is the table index that
    // params->formatvideo holds. Item 1 is only the choice shown until a device's settings load.
    for (const auto& standard : kolbrin::video_standards)
        VideoFormat->Items()->Add(standard.name);
    VideoFormat->SetItemIndex(1);
    VideoFormat->OnChange = [this](TObject* sender) { TrBrightnessChange(sender); };

    BlackWhite = switch_box(this, "BlackWhite", 76, 137, "Цветное/ЧерноБелое");
    BLcompensation = switch_box(this, "BLcompensation", 96, 145, "Компенсация засветки");
    OverlayMixer = switch_box(this, "OverlayMixer", 208, 145, "не использовать Overlay");
    PreviewMode = switch_box(this, "PreviewMode", 224, 145, "не использовать Preview");

    Button2 = vcl::place_named<TButton>(this, Panel1, "Button2", 176, 176, 75, 25);
    Button2->SetCaption("Deinterlace");
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
}

// Pointer-to-member pairs let the load loop in CaptureDevChange and the save loop in
// TrBrightnessChange walk the same four records in the same order.
std::vector<std::pair<TTrackBar*, ParamValue ParamVideo::*>> Tvideo_config::bars() const {
    return {{TrBrightness, &ParamVideo::brightness},
            {TrContrast, &ParamVideo::contrast},
            {TrSaturation, &ParamVideo::saturation},
            {TrHue, &ParamVideo::hue}};
}

// Rebuilds both the combo box and the devices list from the capture object's enumeration, keeping
// them index for index.
void Tvideo_config::FillDeviceList() {
    CaptureDev->Items()->Clear();
    devices.clear();
    // open_name is taken only from an opened object; otherwise no entry can match and the first
    // entry is selected.
    const WCHAR* open_name = cvideo->isopened() ? cvideo->get_devname() : nullptr;
    kolbrin::TArray<kolbrin::Variant>* list = cvideo->Enum_CaptureDevices();
    if (!list) return;
    int selected = 0;
    for (std::int32_t i = 0; i < list->size(); ++i) {
        devices.push_back(*list->at(i));
        CaptureDev->Items()->Add(window_text(devices.back()));
        // Entries read "N:friendly", and devname holds the name that was passed to open. A device
        // opened from this list therefore matches its own entry. A device opened without a name
        // stored its bare friendly name, so no entry matches and selection stays at 0.
        if (open_name && devices.back() == open_name) selected = int(i);
    }
    // With no devices nothing is loaded, and bDriverProps stays disabled as the constructor built
    // it.
    if (devices.empty()) return;
    CaptureDev->SetItemIndex(selected);
    // A null sender loads the selected device's settings without reopening it.
    CaptureDevChange(nullptr);
}

void Tvideo_config::EnablePanel(bool enabled) {
    for (int i = 0; i < Panel1->ControlCount(); ++i)
        Panel1->Controls(i)->SetEnabled(enabled);
    // The driver's pages are there for the device whose settings the panel shows.
    bDriverProps->SetEnabled(enabled);
}

// updating stays set for the whole load. Setting item indexes, bar parameters and checks fires the
// shared handler, which would otherwise write half-loaded values back to the device.
void Tvideo_config::CaptureDevChange(TObject* Sender) {
    updating = true;
    VideoSource->Items()->Clear();
    const int chosen = CaptureDev->ItemIndex();
    // Only a real user choice, signalled by a non-null sender, stops the graph and reopens the
    // chosen entry's device.
    if (Sender && chosen >= 0 && chosen < int(devices.size())) {
        cvideo->stop();
        cvideo->open(devices[std::size_t(chosen)].c_str());
    }
    // The record stays in params after this call; TrBrightnessChange later edits that same record
    // and hands it back.
    params = cvideo->get_capsDevice();
    VideoSource->Items()->Clear();
    sourceInputs.clear();
    // When the device has no inputs, the controls keep their earlier values, the panel is not
    // enabled and playback is not restarted.
    if (params && params->inputs.size() > 0) {
        // The names are the crossbar's video inputs in order; each entry keeps its input's number.
        for (long input = 0, n = 0; input < cvideo->count_videopin() && n < params->inputs.size(); ++input) {
            if (!cvideo->is_video_input(input)) continue;
            VideoSource->Items()->Add(std::to_string(n) + ": " +
                                      window_text(*params->inputs.at(std::int32_t(n))));
            sourceInputs.push_back(input);
            ++n;
        }
        // When no entry's input equals switcher, the index stays -1 and nothing is selected.
        int source = -1;
        for (std::size_t i = 0; i < sourceInputs.size(); ++i)
            if (sourceInputs[i] == params->switcher) source = int(i);
        VideoSource->SetItemIndex(source);
        VideoFormat->SetItemIndex(params->formatvideo);
        for (const auto& [bar, member] : bars()) {
            const ParamValue& record = params->*member;
            // The tick spacing is a tenth of the range and the page size is half a tick. A range
            // of 0 to 255 gives int(25.5) = 25 and a page of 12. A range under 10 gives 0 for
            // both.
            const int frequency = int((record.max - record.min) * 0.1);
            // The bars are vertical with their minimum at the top, so the position is inverted.
            // With a range of 0 to 100 and a value of 70, the position is 30, and reading it back
            // gives 100 + 0 - 30 = 70.
            bar->SetParams(record.max + record.min - record.value, record.min, record.max);
            bar->SetFrequency(frequency);
            bar->SetPageSize(frequency / 2);
        }
        BlackWhite->SetChecked(params->color_enable.value != 0);
        BLcompensation->SetChecked(params->backlight.value != 0);
        OverlayMixer->SetChecked(params->no_overlay.value != 0);
        PreviewMode->SetChecked(params->no_preview.value != 0);
        // Enables OverlayMixer and PreviewMode along with everything else in the panel.
        EnablePanel(true);
        if (Sender) cvideo->play();
    }
    updating = false;
}

// The one handler for every panel control. It rebuilds the whole record from all the controls and
// applies it in a single set_capsDevice call. It does nothing while a load is running or before a
// device's settings exist.
void Tvideo_config::TrBrightnessChange(TObject*) {
    if (updating || !cvideo || !params) return;
    // A source list without a selection routes nothing new.
    const int source = VideoSource->ItemIndex();
    if (source >= 0 && source < int(sourceInputs.size()))
        params->switcher = std::int32_t(sourceInputs[std::size_t(source)]);
    // The standard is taken only while VideoFormat is enabled; otherwise the record keeps its
    // loaded value.
    if (VideoFormat->Enabled()) params->formatvideo = VideoFormat->ItemIndex();
    for (const auto& [bar, member] : bars())
        (params->*member).value = bar->Max() + bar->Min() - bar->Position();
    params->color_enable.value = BlackWhite->Checked() ? 1 : 0;
    params->backlight.value = BLcompensation->Checked() ? 1 : 0;
    params->no_overlay.value = OverlayMixer->Checked() ? 1 : 0;
    params->no_preview.value = PreviewMode->Checked() ? 1 : 0;
    cvideo->set_capsDevice(params);
}

void Tvideo_config::bDriverPropsClick(TObject*) {
    cvideo->DriverProperties();
}

// The state file is loaded into the filter before its pages open and saved once the call returns,
// so the pages start from the last saved state.
void Tvideo_config::Button2Click(TObject*) {
    cvideo->LoadFilterConfig("deinterlace.bin");
    cvideo->DeinterlaceProperties();
    cvideo->SaveFilterConfig("deinterlace.bin");
}

// Runs on every close, by the close box, Button1, Enter or Escape.
void Tvideo_config::FormClose(TObject*, TCloseAction&) {
    cvideo->SaveConfig();
}

namespace {

// The capture object must be set before FillDeviceList uses it. The three controls are disabled
// only after that call, because loading runs EnablePanel(true), which would switch OverlayMixer
// and PreviewMode back on. With CaptureDev disabled, no later load can enable them again.
void run_dialog(CVIDEO* video, bool no_video_change) {
    // The dialog's buttons open the filters' property frames, drawn as forms too.
    vcl::install_property_frames();
    const vcl::owned_form<Tvideo_config> dialog(new Tvideo_config(nullptr));
    dialog->cvideo = video;
    dialog->FillDeviceList();
    if (no_video_change) {
        dialog->CaptureDev->SetEnabled(false);
        dialog->OverlayMixer->SetEnabled(false);
        dialog->PreviewMode->SetEnabled(false);
    }
    dialog->ShowModal();
}

} // namespace

// Full dialog, in which the device can be changed.
void CVIDEO::ExecDialog() {
    run_dialog(this, false);
}

// The same dialog with the device choice and the overlay and preview switches locked; the picture,
// source and format controls stay live.
void CVIDEO::ExecDialogNoVideoChange() {
    run_dialog(this, true);
}
