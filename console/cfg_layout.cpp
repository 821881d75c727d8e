// The settings dialog as designed: the form, its three tabs and the controls in the order of the
// design table, each with its place, look and events.

#include "console/cfg.h"

#include "platform/vcl/form_building.h"

namespace {

constexpr int client_width = 312;
constexpr int client_height = 296;
constexpr int heading_height = 17;
constexpr int list_height = 21;
constexpr int full_width = 280; // a row across a tab
constexpr int margin = 8;

// A section heading: a fixed-size label in white bold text on grey.
TLabel* heading(TCONFIG* form, TWinControl* parent, const char* name, int top, const char* caption,
                bool centred = true) {
    auto* l = vcl::place_named<TLabel>(form, parent, name, margin, top, full_width, heading_height);
    l->SetAutoSize(false);
    l->SetTransparent(false);
    l->SetColor(clGray);
    l->SetLayout(tlCenter);
    l->SetAlignment(centred ? taCenter : taLeftJustify);
    TFont f;
    f.Assign(*l->Font());
    f.SetColor(clWhite);
    f.SetStyle(TFontStyles() << fsBold);
    l->SetFont(&f);
    l->SetCaption(caption);
    return l;
}

// A drop-down list without free text, with a flat bevel.
TComboBox* list(TCONFIG* form, TWinControl* parent, const char* name, int left, int top, int width,
                std::initializer_list<const char*> items) {
    auto* c = vcl::place_named<TComboBox>(form, parent, name, left, top, width, list_height);
    c->SetStyle(csDropDownList);
    for (const char* item : items)
        c->Items()->Add(item);
    return c;
}

TCheckBox* check(TCONFIG* form, TWinControl* parent, const char* name, int left, int top, int width,
                 const char* caption) {
    auto* c = vcl::place_named<TCheckBox>(form, parent, name, left, top, width, heading_height);
    c->SetCaption(caption);
    c->SetChecked(true);
    return c;
}

TTabSheet* tab(TCONFIG* form, TPageControl* pages, const char* name, const char* caption) {
    auto* t = new TTabSheet(form);
    t->SetName(name);
    t->SetPageControl(pages);
    t->SetCaption(caption);
    return t;
}

} // namespace

void TCONFIG::build_controls() {
    build_form();
    // 312 - 8 = 304 wide at left 4 leaves 4 pixels on each side; height 256 ends at 260, above the
    // buttons at 266.
    PageControl1 = vcl::place_named<TPageControl>(this, this, "PageControl1", 4, 4, client_width - 8, 256);
    build_radar_page();
    build_recording_page();
    build_video_control_page();
    // Set after all three tabs exist, so the dialog opens on the radar page.
    PageControl1->SetActivePage(TabSheet1);
    build_buttons();
}

void TCONFIG::build_form() {
    SetName("CONFIG");
    SetCaption("Настройка");
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    SetClientWidth(client_width);
    SetClientHeight(client_height);
    TFont f;
    f.SetName("Tahoma");
    f.SetSize(8);
    f.SetCharset(RUSSIAN_CHARSET);
    SetFont(&f);
    // Routed to FormShow so that every show reloads the controls from the radar and cfg.
    OnShow = [this](TObject* s) { FormShow(s); };
}

void TCONFIG::build_radar_page() {
    TabSheet1 = tab(this, PageControl1, "TabSheet1", "Радар");
    // FormShow replaces this caption by the radar's type; the leading space indents it within the
    // grey bar.
    lbTopicSens = heading(this, TabSheet1, "lbTopicSens", 8, " чувствительность радара, %");
    radarSensivity = vcl::place_named<TTrackBar>(this, TabSheet1, "radarSensivity", margin, 28, 230, 32);
    radarSensivity->SetParams(-60, -60, -10); // as stored, so that no change fires before the radar exists
    radarSensivity->SetPageSize(5);
    radarSensivity->SetFrequency(5);
    radarSensivity->SetTickMarks(tmBottomRight);
    radarSensivity->OnChange = [this](TObject* s) { radarSensivityChange(s); };
    lbSensivity = vcl::place_named<TLabel>(this, TabSheet1, "lbSensivity", 244, 36, 44, heading_height);
    lbSensivity->SetAutoSize(false);
    TFont black_bold;
    black_bold.Assign(*lbSensivity->Font());
    black_bold.SetColor(clBlack);
    black_bold.SetStyle(TFontStyles() << fsBold);
    lbSensivity->SetFont(&black_bold);
    // Starts as the text of the initial position, -60, until radarSensivityChange writes its own
    // caption.
    lbSensivity->SetCaption("-60");
    lbMobility = heading(this, TabSheet1, "lbMobility", 72, "режим работы");
    // heading gives every bar the full width, so this one is narrowed to 126 to sit over
    // cbMobility, which is also 126 wide.
    lbMobility->SetWidth(126);
    cbMobility = list(this, TabSheet1, "cbMobility", margin, 92, 126, {"стационарный", "в движении"});
    cbMobility->OnChange = [this](TObject* s) { cbMobilityChange(s); };
    lbDirection = heading(this, TabSheet1, "lbDirection", 72, " направление движения");
    // Moved beside the mode bar: 8 + 126 = 134, a 6-pixel gap, then 140 + 148 = 288, the same
    // right edge as the full-width rows.
    lbDirection->SetBounds(140, 72, 148, heading_height);
    cbDirection = list(this, TabSheet1, "cbDirection", 140, 92, 148, {"встречные", "попутные"});
    // cbMobilityChange acts on the direction only when Sender is cbMobility, so a change here only
    // enables Apply.
    cbDirection->OnChange = [this](TObject* s) { cbMobilityChange(s); };
    Label20 = heading(this, TabSheet1, "Label20", 128, " ограничение скорости, км/ч");
    edSpeedLimit =
        vcl::place_named<TRxCalcEdit>(this, TabSheet1, "edSpeedLimit", margin, 148, 80, list_height);
    // No decimals and a top of 300; butApplyClick commits the value and reads it with StrToInt, so
    // it expects a whole number.
    edSpeedLimit->SetDecimalPlaces(0);
    edSpeedLimit->SetMaxValue(300);
    edSpeedLimit->SetButtonWidth(0);
    edSpeedLimit->SetZeroEmpty(false);
    // Goes through radarSensivityChange, whose last step enables Apply; for a radar type that is
    // not valid it returns first and Apply stays as it was.
    edSpeedLimit->OnChange = [this](TObject* s) { radarSensivityChange(s); };
}

void TCONFIG::build_recording_page() {
    TabSheet2 = tab(this, PageControl1, "TabSheet2", "Видеозапись");
    // Refills the codec list each time this tab is shown; FormShow also calls TabSheet2Show
    // directly.
    TabSheet2->OnShow = [this](TObject* s) { TabSheet2Show(s); };
    Label3 = heading(this, TabSheet2, "Label3", 8, " кодек видеосжатия", false);
    // Made empty: TabSheet2Show fills it from the codec object and marks the entry named in cfg.
    cbCodecs = list(this, TabSheet2, "cbCodecs", margin, 28, 250, {});
    cbCodecs->OnChange = [this](TObject* s) { radarSensivityChange(s); };
    butCodecProp = vcl::place_named<TButton>(this, TabSheet2, "butCodecProp", 262, 28, 26, list_height);
    butCodecProp->SetCaption("...");
    butCodecProp->OnClick = [this](TObject* s) { butCodecPropClick(s); };
    CheckBox1 = check(this, TabSheet2, "CheckBox1", margin, 58, full_width,
                      "записывать клип при превышении скорости");
    // Left ticked and disabled: check ticks every box it makes, and FormShow never loads this one.
    CheckBox1->SetEnabled(false);
    Deinterlace = check(this, TabSheet2, "Deinterlace", margin, 78, full_width,
                        "устранять эффект гребенки (deinterlace)");
    Deinterlace->OnClick = [this](TObject* s) { DeinterlaceClick(s); };
    Label5 = heading(this, TabSheet2, "Label5", 104, " шрифт надписей в кадре");
    cbVideoLabelFormat = list(this, TabSheet2, "cbVideoLabelFormat", margin, 124, full_width,
                              {"белые с черным контуром", "черные с белым контуром"});
    cbVideoLabelFormat->OnChange = [this](TObject* s) { cbMobilityChange(s); };
    Label2 = heading(this, TabSheet2, "Label2", 156, " длина видеоклипа, сек");
    edRecLength = vcl::place_named<TEdit>(this, TabSheet2, "edRecLength", margin, 176, 80, list_height);
    // A starting text that FormShow replaces with cfg.clip_length at every show.
    edRecLength->SetCaption("10");
    edRecLength->OnChange = [this](TObject* s) { cbMobilityChange(s); };
}

void TCONFIG::build_video_control_page() {
    TabSheet3 = tab(this, PageControl1, "TabSheet3", "Видеоконтроль");
    Label4 = heading(this, TabSheet3, "Label4", 8, " Точка расположения", false);
    cDispositionComboBox = vcl::place_named<TComboBox>(this, TabSheet3, "cDispositionComboBox", margin, 28,
                                                       full_width, list_height);
    // Unlike the lists made by list, this one takes free text, since the operator types new
    // places; apply stores them in the slots of cfg.locations.
    cDispositionComboBox->SetStyle(csDropDown);
    cDispositionComboBox->OnChange = [this](TObject* s) { DeinterlaceClick(s); };
    // Only as wide as the box itself (17, so 8 + 17 = 25) with no caption; the label at 28 beside
    // it carries the text.
    cbProperSpeed = check(this, TabSheet3, "cbProperSpeed", margin, 64, heading_height, "");
    cbProperSpeed->OnClick = [this](TObject* s) { cbMobilityChange(s); };
    lbProperSpeed = vcl::place_named<TLabel>(this, TabSheet3, "lbProperSpeed", 28, 64, 260, 30);
    lbProperSpeed->SetAutoSize(false);
    // Two lines of 30 pixels let the long caption wrap; a click on the label flips the box through
    // lbProperSpeedClick.
    lbProperSpeed->SetWordWrap(true);
    lbProperSpeed->SetCaption("отображать скорость патрульной машины при работе в режиме 'в движении'");
    lbProperSpeed->OnClick = [this](TObject* s) { lbProperSpeedClick(s); };
    bZoomControl = check(this, TabSheet3, "bZoomControl", margin, 104, full_width,
                         "приближать изображение при записи клипа");
    bZoomControl->OnClick = [this](TObject* s) { DeinterlaceClick(s); };
}

void TCONFIG::build_buttons() {
    butApply = vcl::place_named<TButton>(this, this, "butApply", 150, 266, 75, 25);
    butApply->SetCaption("Применить");
    // Enter triggers Apply, but the button stays disabled until a change handler enables it;
    // butApplyClick runs FormShow at its end, which disables it again.
    butApply->SetDefault(true);
    butApply->SetEnabled(false);
    butApply->OnClick = [this](TObject* s) { butApplyClick(s); };
    Button2 = vcl::place_named<TButton>(this, this, "Button2", 231, 266, 75, 25);
    Button2->SetCaption("Отмена");
    // Escape reaches this button, whose handler closes the form without applying.
    Button2->SetCancel(true);
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}
