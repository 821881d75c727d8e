// The status timer, the over-limit test and the recording control of the main window.

#include "console/unit1.h"

#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/vcl/dialogs.h"
#include "platform/win32/disk_space.h"
#include "platform/win32/paths.h"
#include "platform/win32/ticks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr ULONGLONG status_period_ms = 300;
// A manual clip runs until the button or Space is released.
constexpr int manual_clip_seconds = 216000000;
constexpr ULONGLONG bytes_per_mb = 1048576;
constexpr ULONGLONG low_disk_mb = 500;

constexpr TColor indicator_on = clWhite;
constexpr TColor indicator_off = 6436352;
constexpr TColor caption_ready = 16768192;
constexpr TColor caption_not_ready = 6044692;
constexpr TColor low_disk_blink_on = 8752634;
constexpr TColor low_disk_blink_off = 13761746;
constexpr TColor low_disk_calm = 9457920;

// The window thread and the watch thread both start clips, and the recorder reads the record of
// one at its first frame: each field is written whole.
void store(LONG& field, LONG value) {
    std::atomic_ref<LONG>(field).store(value, std::memory_order_relaxed);
}
void store(BYTE& field, BYTE value) {
    std::atomic_ref<BYTE>(field).store(value, std::memory_order_relaxed);
}

// The speed under test: speed 2 (the target) in moving mode, else speed 1.
LONG tested(const tvx::devices::radar_reading& speeds, bool moving) {
    return moving ? speeds.speed2 : speeds.speed1;
}
LONG load(const LONG& field) {
    return std::atomic_ref<LONG>(const_cast<LONG&>(field)).load(std::memory_order_relaxed);
}

// What stops recording while the clip folders cannot be made, what mends it, and that recording
// starts again by itself.
std::string missing_clip_folders_text(const std::string& folder) {
    return "Видеоклипы не записываются: нельзя создать папку «" + folder +
           "» или папку в ней. Обычно её имя занято файлом или ссылкой: переименуйте или удалите их. "
           "Запись возобновится сама, как только папки можно будет создать.";
}

// The limit display's designed width, which holds two digits: a wider number ("110") widens it to
// the left, inside the caption's box, rather than losing its first digit.
constexpr int limit_display_width = 52;

void show_limit(TLabel* display, LONG limit) {
    display->SetCaption(std::to_string(limit));
    TCanvas measure;
    measure.Font()->Assign(*display->Font());
    const int width = std::max(limit_display_width, measure.TextWidth(display->Caption()));
    const int right = display->Left() + display->Width();
    display->SetBounds(right - width, display->Top(), width, display->Height());
}

std::string spaced(long value) {
    char text[32];
    std::snprintf(text, sizeof text, " %ld ", value);
    return text;
}

} // namespace

bool disk_space_ok() {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr)) return false;
    return available.QuadPart / bytes_per_mb > low_disk_mb;
}

void TForm1::TimeRefreshTimer(TObject*) {
    if (GetTickCount64() > next_status_refresh) {
        RefreshStatus();
        next_status_refresh = GetTickCount64() + status_period_ms;
        // After the next refresh is scheduled: the message box runs the message loop, and this timer
        // with it, so that the status keeps refreshing and blinking while the box is open.
        WarnOfMissingClipFolders();
    }
}

void TForm1::WarnOfMissingClipFolders() {
    if (!recorder.store_missing.load()) {
        missing_folders_told = false;
        return;
    }
    if (missing_folders_told) return;
    missing_folders_told = true;
    std::string folder = tvx::win32::native_path(clip_list.path.c_str());
    if (folder.ends_with('/')) folder.pop_back();
    vcl::message_box(this, missing_clip_folders_text(folder), "Внимание", MB_ICONWARNING | MB_OK);
}

void TForm1::TestOverLimit() {
    // Only while a radar is held: not once the close handler has let it go, whatever thread this is.
    if (radar_ptr.empty()) return;
    auto radar = radar_ptr.get();
    if (radar->not_ready.load() != 0) {
        recorder.live_speed.store(-1);
        return;
    }
    // One reading and one limit for the decision and for the clip it starts: a reply that arrives
    // meanwhile is the next test's.
    const LONG mode = radar->mobility.load();
    const tvx::devices::radar_reading speeds = radar->reading.load();
    const LONG speed = tested(speeds, mode != 0);
    recorder.live_speed.store(speed);
    const LONG limit = cfg.current_speed_limit();
    if (speed <= limit || recorder.deadline.load() != 0 || !auto_record_armed.load()) return;
    // In moving mode each finished clip disarms automatic recording when the status refresh takes it
    // in; until then no second clip may start.
    if (mode != 0 && recorder.new_clip_ready.load() != 0) return;
    cliprecord_t values{};
    values.direction = radar->direction.load();
    values.mode = mode;
    values.speed1 = speeds.speed1;
    values.speed2 = speeds.speed2;
    values.test_speed = speed;
    values.limit = limit;
    values.radar_ok = 1;
    StartRecord(false, values);
}

bool TForm1::StartRecord(bool manual) {
    auto radar = radar_ptr.get();
    cliprecord_t values{};
    values.direction = -1;
    values.mode = -1;
    if (radar->not_ready.load() == 0) {
        const tvx::devices::radar_reading speeds = radar->reading.load();
        values.direction = radar->direction.load();
        values.mode = radar->mobility.load();
        values.speed1 = speeds.speed1;
        values.speed2 = speeds.speed2;
        values.test_speed = tested(speeds, values.mode > 0);
        values.radar_ok = 1;
    }
    values.limit = cfg.current_speed_limit();
    return StartRecord(manual, values);
}

bool TForm1::StartRecord(bool manual, const cliprecord_t& values) {
    std::lock_guard lock(start_lock);
    if (recorder.deadline.load() != 0) return false;
    const int seconds = manual ? manual_clip_seconds : cfg.current_clip_length();
    cliprecord_t& record = recorder.record;
    store(record.direction, values.direction);
    store(record.test_speed, values.test_speed);
    store(record.speed1, values.speed1);
    store(record.speed2, values.speed2);
    store(record.mode, values.mode);
    store(record.limit, values.limit);
    store(record.radar_ok, values.radar_ok);
    recorder.start_record(seconds);
    return true;
}

void TForm1::RefreshStatus() {
    auto radar = radar_ptr.get();
    const bool moving = radar->mobility.load() > 0;
    if (recorder.new_clip_ready.load() != 0) {
        recorder.new_clip_ready.store(0);
        RefreshClipList();
        if (moving && bAutoRecord->Checked()) bAutoRecordClick(bAutoRecord);
    }
    status_blink = !status_blink;
    const bool ready = radar->not_ready.load() == 0;
    Label13->Font()->SetColor(ready ? indicator_on : indicator_off);
    lbAutoRecord->Font()->SetColor(ready && bAutoRecord->Checked() ? indicator_on : indicator_off);
    long shown1 = 0, shown2 = 0;
    if (ready) {
        const tvx::devices::radar_reading speeds = radar->reading.load();
        shown1 = speeds.speed1;
        shown2 = speeds.speed2;
        recorder.live_speed.store(tested(speeds, moving));
    } else {
        recorder.live_speed.store(-1);
    }
    lbCaptSpeed1->SetColor(ready ? caption_ready : caption_not_ready);
    lbCaptSpeed2->SetColor(ready ? caption_ready : caption_not_ready);
    show_limit(Label12, cfg.current_speed_limit());
    lbSpeed1->SetCaption(std::to_string(shown1));
    lbSpeed2->SetCaption(std::to_string(shown2));
    if (recorder.deadline.load() != 0) {
        if (lbCaptSpeed1->Visible()) {
            lbLimSpeed1->SetVisible(status_blink);
            lbLimSpeed1->SetCaption(spaced(load(recorder.record.speed1)));
        }
        lbLimSpeed2->SetVisible(status_blink);
        lbLimSpeed2->SetCaption(spaced(load(recorder.record.speed2)));
    } else {
        lbLimSpeed1->SetVisible(false);
        lbLimSpeed2->SetVisible(false);
    }
    // A store the recorder cannot write into is as bad as a full disk.
    if (!disk_space_ok() || recorder.store_missing.load())
        Label27->SetColor(status_blink ? low_disk_blink_on : low_disk_blink_off);
    else
        Label27->SetColor(low_disk_calm);
    LensControl->SetVisible(lens_ptr.get()->present);
    if (current_global->runcamera) {
        current_global->runcamera = 0;
        cbVideoEnable->SetChecked(true);
    }
}

void TForm1::ShowSpeedCaptions() {
    const bool show_first = cfg.mobility == 0 || cfg.show_patrol_speed != 0;
    lbCaptSpeed1->SetVisible(show_first);
    lbSpeed1->SetVisible(show_first);
    const int shift = show_first ? lbCaptSpeed1->Width() + 1 : 0;
    lbCaptSpeed2->SetLeft(lbCaptSpeed1->Left() + shift);
    lbSpeed2->SetLeft(lbSpeed1->Left() + shift);
    lbLimSpeed2->SetLeft(lbLimSpeed1->Left() + shift);
    if (cfg.mobility != 0) {
        lbCaptSpeed1->SetCaption("скор. патруля, км/ч");
        lbCaptSpeed2->SetCaption("скорость ТС, км/ч");
    } else {
        lbCaptSpeed1->SetCaption("скорость 1, км/ч");
        lbCaptSpeed2->SetCaption("скорость 2, км/ч");
    }
}

void TForm1::recButMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    if (recorder.deadline.load() != 0) return;
    manual_recording = StartRecord(true);
}

void TForm1::recButMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (manual_recording && recorder.deadline.load() != 0) recorder.stop_record();
    manual_recording = false;
}

void TForm1::bAutoRecordClick(TObject*) {
    bAutoRecord->SetChecked(!bAutoRecord->Checked());
    auto_record_armed = bAutoRecord->Checked();
}

void TForm1::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    switch (Key) {
    case VK_SPACE:
        recButMouseDown(Sender, mbLeft, Shift, 0, 0);
        break;
    case VK_ADD:
        if (held_zoom_key != VK_ADD) {
            held_zoom_key = VK_ADD;
            butZoomInMouseDown(Sender, mbLeft, Shift, 0, 0);
        }
        break;
    case VK_SUBTRACT:
        if (held_zoom_key != VK_SUBTRACT) {
            held_zoom_key = VK_SUBTRACT;
            butZoomOutMouseDown(Sender, mbLeft, Shift, 0, 0);
        }
        break;
    default:
        break;
    }
}

void TForm1::FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    switch (Key) {
    case VK_SPACE:
        recButMouseUp(Sender, mbLeft, Shift, 0, 0);
        break;
    case VK_ADD:
    case VK_SUBTRACT:
        if (held_zoom_key != 0) {
            held_zoom_key = 0;
            butZoomInMouseUp(Sender, mbLeft, Shift, 0, 0);
        }
        break;
    case VK_CONTROL:
        bAutoRecordClick(Sender);
        Key = 0;
        break;
    default:
        break;
    }
}
