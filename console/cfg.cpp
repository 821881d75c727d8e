// The settings dialog's handlers: loading the controls at show, the change handlers that enable
// "Применить", the codec list and its settings, and apply.

#include "console/cfg.h"

#include "console/setting_texts.h"
#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "engine/core/holders.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/ticks.h"
#include "video/videocompress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

TCONFIG* CONFIG = nullptr;

namespace {

using tvx::console::slot_bytes;
using tvx::console::slot_text;
using tvx::console::store_slot;

using tvx::config::radar_model;
constexpr int shortest_clip_seconds = 2;
constexpr ULONGLONG radar_wait_ms = 2500;
constexpr DWORD radar_poll_ms = 10;
constexpr int codec_width = 640, codec_height = 480, codec_bits = 24;
using tvx::config::config_image;
constexpr std::size_t place_slots = std::extent_v<decltype(config_image::locations)>;
constexpr std::size_t place_slot_size = sizeof config_image::locations[0];
constexpr std::size_t codec_name_size = sizeof config_image::codec_name;

const char* const refused_place =
    "Название места содержит знаки, которые нельзя сохранить в настройках. Исправьте его и примените снова.";

bool radar_ready() {
    return !radar_ptr.empty() && radar_ptr.get()->not_ready.load() == 0;
}

// A fresh codec object for one handler, released when the handler ends, also by an exception.
struct codec_object {
    codec_object() { holder.reset(VIDEOCOMPRESS::create()); }
    dllptr_t<VIDEOCOMPRESS> holder;
};

std::string codec_name_of(const char* name) {
    return slot_text(name, std::strlen(name));
}

} // namespace

TCONFIG::TCONFIG(TComponent* Owner) : TForm(Owner) {
    build_controls();
    radarSensivity->SetMin(-60);
    radarSensivity->SetMax(-10);
}

void TCONFIG::FormShow(TObject*) {
    IRadar& radar = *radar_ptr.get();
    TabSheet1->SetCaption(std::string("Радар '") + radar.name() + "'");
    // The range in one step, at its maximum: set end by end, a range left by a radar of the other
    // type could refuse the new maximum.
    if (radar.type.load() == radar_model::dravel) {
        radarSensivity->SetFrequency(1);
        radarSensivity->SetParams(2, 0, 2);
        lbTopicSens->SetCaption("дальность радара");
    } else {
        radarSensivity->SetFrequency(5);
        radarSensivity->SetParams(-10, -60, -10);
        lbTopicSens->SetCaption(" чувствительность радара, %");
    }
    TabSheet2Show(TabSheet2);

    const bool ready = radar_ready();
    for (TControl* c : std::initializer_list<TControl*>{radarSensivity, cbMobility, cbDirection, lbTopicSens,
                                                        lbSensivity, lbDirection, lbMobility})
        c->SetEnabled(ready);
    radar_values_shown = ready;
    if (ready) {
        radarSensivity->SetPosition(radar.sensitivity.load());
        cbMobility->SetItemIndex(radar.mobility.load());
        cbDirection->SetItemIndex(radar.direction.load());
    }

    cbProperSpeed->SetChecked(cfg.show_patrol_speed != 0);
    edSpeedLimit->SetText(std::to_string(cfg.speed_limit));
    edRecLength->SetText(std::to_string(cfg.clip_length));
    Deinterlace->SetChecked(cfg.deinterlace != 0);
    bZoomControl->SetChecked(cfg.zoom_on_record != 0);

    cDispositionComboBox->Items()->Clear();
    cDispositionComboBox->SetText("");
    for (const auto& slot : cfg.locations)
        if (slot[0] != 0) cDispositionComboBox->Items()->Add(slot_text(slot, place_slot_size));
    // The edit shows the current place as stored, also when it is empty and older ones are listed.
    if (cfg.locations[0][0] != 0) cDispositionComboBox->SetItemIndex(0);

    butApply->SetEnabled(false);
}

void TCONFIG::TabSheet2Show(TObject*) {
    codec_object codec;
    cbCodecs->Items()->Clear();
    int marked = -1;
    const std::string stored(cfg.codec_name, ::strnlen(cfg.codec_name, codec_name_size));
    for (const char* name = codec.holder.get()->GetFirstCodecName(); name;
         name = codec.holder.get()->GetNextCodecName()) {
        const int position = cbCodecs->Items()->Add(codec_name_of(name));
        if (stored == name) marked = position;
    }
    cbCodecs->SetItemIndex(marked);
    cbVideoLabelFormat->SetItemIndex(cfg.label_format);
}

void TCONFIG::radarSensivityChange(TObject*) {
    const radar_model type = radar_ptr.get()->type.load();
    if (!valid(type)) return;
    const int position = radarSensivity->Position();
    if (type == radar_model::sorvan) {
        const int span = radarSensivity->Max() - radarSensivity->Min();
        lbSensivity->SetCaption(std::to_string(100 - ((position - radarSensivity->Min()) * 100) / span));
    } else {
        static const char* const levels[] = {"мин.", "сред.", "макс."};
        lbSensivity->SetCaption(position >= 0 && position < int(std::size(levels)) ? levels[position] : "");
    }
    butApply->SetEnabled(true);
}

void TCONFIG::cbMobilityChange(TObject* Sender) {
    if (Sender == cbMobility) {
        const bool moving = cbMobility->ItemIndex() != 0;
        if (moving) cbDirection->SetItemIndex(1);
        cbDirection->SetEnabled(!moving);
    }
    butApply->SetEnabled(true);
}

void TCONFIG::DeinterlaceClick(TObject*) {
    butApply->SetEnabled(true);
}

void TCONFIG::lbProperSpeedClick(TObject*) {
    cbProperSpeed->SetChecked(!cbProperSpeed->Checked());
}

void TCONFIG::Button2Click(TObject*) {
    Close();
}

void TCONFIG::butCodecPropClick(TObject*) {
    codec_object codec;
    try {
        codec.holder.get()->configure(cbCodecs->ItemIndex());
    } catch (...) {
        // The codec's own dialog reports what it has to say; a fault inside it changes nothing here.
    }
}

void TCONFIG::butApplyClick(TObject*) {
    // Everything typed is checked before anything changes: a bad number raises the conversion error
    // that the application shows, a place that cannot be stored is refused, and nothing is applied.
    // The limit field first shows the whole number within its range that is stored; an emptied field
    // is no number.
    edSpeedLimit->CommitValue();
    const int speed_limit = StrToInt(edSpeedLimit->Text());
    const int clip_length = StrToInt(edRecLength->Text());
    const std::string place_text = cDispositionComboBox->Text();
    const std::optional<std::string> place = slot_bytes(place_text, place_slot_size);
    if (!place) {
        vcl::message_box(this, refused_place, "Внимание", MB_ICONWARNING | MB_OK);
        return;
    }

    // The radar's controls count only when they showed the radar's own values.
    if (radar_values_shown && radar_ready()) {
        IRadar& radar = *radar_ptr.get();
        radar.set_sensitivity(radarSensivity->Position());
        radar.set_mobility(cbMobility->ItemIndex());
        radar.set_direction(cbDirection->ItemIndex());
        cfg.change([&] {
            cfg.sensitivity = radarSensivity->Position();
            cfg.mobility = cbMobility->ItemIndex();
            cfg.show_patrol_speed = cbProperSpeed->Checked() ? 1 : 0;
            cfg.direction = cbDirection->ItemIndex();
        });
        // Until the radar has taken the new settings: its thread begins only at its next cycle, and a
        // radar that still reports ready then has not begun.
        const ULONGLONG deadline = GetTickCount64() + radar_wait_ms;
        while (GetTickCount64() < deadline &&
               (radar.settings_changed.load() != 0 || radar.not_ready.load() != 0))
            Sleep(radar_poll_ms);
    }

    const bool deinterlace_changed = Deinterlace->Checked() != (cfg.deinterlace != 0);
    cfg.change([&] {
        cfg.speed_limit = speed_limit;
        cfg.clip_length = std::max(clip_length, shortest_clip_seconds);
        cfg.zoom_on_record = bZoomControl->Checked() ? 1 : 0;
        cfg.label_format = cbVideoLabelFormat->ItemIndex();
        if (deinterlace_changed) cfg.deinterlace = Deinterlace->Checked() ? 1 : 0;
    });
    // The camera is reconnected outside the settings lock: it waits for the recorder.
    if (deinterlace_changed && OnDeinterlaceChange) OnDeinterlaceChange();

    if (cbCodecs->ItemIndex() >= 0) {
        codec_object codec;
        ICINFO info{};
        if (codec.holder.get()->open(cbCodecs->ItemIndex(), codec_width, codec_height, codec_bits) &&
            codec.holder.get()->get_codecdata(&info)) {
            const std::string name =
                slot_bytes(cbCodecs->Items()->Strings(cbCodecs->ItemIndex()), codec_name_size).value_or("");
            cfg.change([&] {
                cfg.codec_type = info.fccType;
                cfg.codec_handler = info.fccHandler;
                store_slot(cfg.codec_name, codec_name_size, name);
            });
        }
    }

    if (*place != std::string(cfg.locations[0], ::strnlen(cfg.locations[0], place_slot_size))) {
        // The list holds the texts as they fit their slots, so that it and the file agree.
        const std::string shown = slot_text(place->c_str(), place_slot_size);
        TStrings* items = cDispositionComboBox->Items();
        if (int same = items->IndexOf(shown); same >= 0) items->Delete(same);
        while (items->Count() > int(place_slots))
            items->Delete(int(place_slots));
        items->Insert(0, shown);
        cDispositionComboBox->SetItemIndex(0);
        std::vector<std::string> slots;
        for (int i = 0; i < std::min(items->Count(), int(place_slots)); ++i)
            slots.push_back(slot_bytes(items->Strings(i), place_slot_size).value_or(""));
        // The recorder never sees the slots half rewritten.
        cfg.change([&] {
            std::memset(cfg.locations, 0, sizeof cfg.locations);
            for (std::size_t i = 0; i < slots.size(); ++i)
                store_slot(cfg.locations[i], place_slot_size, slots[i]);
        });
    }

    cfg.save();
    FormShow(this);
}
