// The main window's construction, command line, display mode, window dragging, closing and
// destruction.

#include "console/unit1.h"

#include "console/cfg.h"
#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/display/display.h"
#include "platform/vcl/cursor.h"
#include "platform/vcl/params.h"
#include "platform/vcl/sysutils.h"

#include <string_view>

TForm1* Form1 = nullptr;

namespace {

constexpr DWORD kiosk_width = 800;
constexpr DWORD kiosk_height = 600;
constexpr DWORD kiosk_refresh_rate = 75;
// "typeradar=" and the digit right after it.
constexpr std::string_view radar_switch = "typeradar=";
constexpr std::size_t radar_digit_at = radar_switch.size();

} // namespace

std::string file_version_text() {
    return TARVEX_FILE_VERSION;
}

// The order matters. The flags record exists before ParseCommandLine fills it, and the admin flag
// set there chooses drag hooks or the kiosk display mode. The watch starts last, after
// CreateDevices has made the radar it tests.
TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    build_controls();
    labelVersion->SetCaption(" version " + file_version_text());
    global_ptr.reset(new GLOBAL);
    ParseCommandLine();
    if (current_global->admin)
        install_drag_hooks();
    else
        switch_display_mode();
    CreateDevices();
    LensControl->SetVisible(false);
    // Copies the menu tick into the atomic that the watch thread reads.
    auto_record_armed = bAutoRecord->Checked();
    watch.start([this] { TestOverLimit(); });
}

TForm1::~TForm1() {
    // Stopped first, so the test no longer runs while the window is taken apart.
    watch.stop();
    // The window's mouse events still point at the drag record: give them back before it goes.
    if (!drag_hook.empty()) drag_hook.get()->restore();
    drag_hook.release();
    thumb_image.release();
}

void TForm1::ParseCommandLine() {
    GLOBAL& flags = *current_global;
    // Each flag is cleared first, so only switches given in this run are set; radar_type keeps its
    // value when no typeradar= switch is given.
    flags.admin = 0;
    flags.debug = 0;
    flags.sensor = 0;
    flags.runcamera = 0;
    for (int i = 1; i <= ParamCount(); ++i) {
        // Switches are compared in lower case, so "-Admin" counts too.
        const std::string p = LowerCase(ParamStr(i));
        if (p == "-admin") {
            flags.admin = 1;
        } else if (p == "-sensor") {
            ShowCursor(FALSE);
            flags.sensor = 1;
        } else if (p == "-debug") {
            flags.debug = 1;
        } else if (p == "-runcamera") {
            flags.runcamera = 1;
        } else if (p.rfind(radar_switch, 0) == 0) {
            // Only the one character after "typeradar=" counts: "typeradar=12" gives 1, and a
            // non-digit or nothing gives 0.
            flags.radar_type = StrToIntDef(p.substr(radar_digit_at, 1), 0);
        }
    }
}

void TForm1::install_drag_hooks() {
    drag_hook.reset(new AnyDrag(this));
    drag_hook.get()->install();
}

void TForm1::switch_display_mode() {
    // The size before the change, which FormDestroy puts back.
    saved_screen_size.width = Screen->Width();
    saved_screen_size.height = Screen->Height();
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = kiosk_width;
    mode.dmPelsHeight = kiosk_height;
    mode.dmDisplayFrequency = kiosk_refresh_rate;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    // A display that cannot change keeps its mode; the window fills it all the same.
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    SetWindowState(wsMaximized);
}

void TForm1::CreateDevices() {
    Panel1->SetDoubleBuffered(true);
    RefreshClipList();
    radar_ptr.reset(new IRadar);
    // Loaded before the switch's radar type is applied, so a valid switch overrides the loaded
    // value.
    cfg.load();
    // The switch gives one digit, so the number converts to a model as it stands.
    if (const auto chosen = tvx::config::radar_model(current_global->radar_type); valid(chosen))
        cfg.change([chosen] { cfg.radar_type = std::uint8_t(chosen); });
    auto radar = radar_ptr.get();
    radar->set_type(tvx::config::radar_model(cfg.radar_type));
    radar->set_sensitivity(cfg.sensitivity);
    radar->set_mobility(cfg.mobility);
    radar->set_direction(cfg.direction);
    lens_ptr.reset(new ILens);
}

void TForm1::FormShow(TObject*) {
    RefreshStatus();
    ShowSpeedCaptions();
}

void TForm1::AttachSettingsDialog(TCONFIG& dialog) {
    dialog.OnDeinterlaceChange = [this] { ReconnectCamera(); };
}

void TForm1::CButton1Click(TObject*) {
    if (!CONFIG) return;
    AttachSettingsDialog(*CONFIG);
    CONFIG->ShowModal();
    ShowSpeedCaptions();
}

void TForm1::CButton2Click(TObject*) {
    Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    TimeRefresh->SetEnabled(false);
    watch.stop();
    // The radar goes when the window closes; TestOverLimit does nothing while its holder is empty,
    // and the watch is already stopped.
    radar_ptr.release();
}

void TForm1::FormDestroy(TObject*) {
    ShowCursor(TRUE);
    // An admin run never changed the display mode, so there is nothing to put back.
    if (current_global && current_global->admin) return;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = DWORD(saved_screen_size.width);
    mode.dmPelsHeight = DWORD(saved_screen_size.height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_UPDATEREGISTRY also stores the restored size as the display's setting, whereas the
    // CDS_FULLSCREEN change was only for this run.
    ChangeDisplaySettingsA(&mode, CDS_UPDATEREGISTRY);
}
