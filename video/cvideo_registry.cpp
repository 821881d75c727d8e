// The open device's settings kept in the current user's registry: the last device's name and, per
// device, the thirteen values of its settings record.

#include "platform/win32/registry.h"
#include "video/cvideo.h"
#include "video/log.h"
#include "video/narrow_text.h"
#include "video/video_standards.h"

#include <algorithm>
#include <string>
#include <vector>

using kolbrin::log_message;

namespace {

constexpr const char* devices_key = "System\\CaptureDevices\\";

// What a saved value may become when it is applied.
enum class value_kind { input, standard, picture, switch_flag };

// The record's members in the order they are written and read, under their value names.
struct stored_value {
    const char* name;
    std::int32_t* member;
    value_kind kind;
    const ParamValue* range; // for a picture value, its record
};

std::vector<stored_value> stored_values(ParamVideo& p) {
    auto picture = [](const char* name, ParamValue& r) {
        return stored_value{name, &r.value, value_kind::picture, &r};
    };
    return {{"switcher", &p.switcher, value_kind::input, nullptr},
            {"formatvideo", &p.formatvideo, value_kind::standard, nullptr},
            picture("brightness", p.brightness),
            picture("contrast", p.contrast),
            picture("hue", p.hue),
            picture("saturation", p.saturation),
            picture("sharpness", p.sharpness),
            picture("gamma", p.gamma),
            picture("color_enable", p.color_enable),
            picture("white_balance", p.white_balance),
            picture("backlight", p.backlight),
            {"no_overlay", &p.no_overlay.value, value_kind::switch_flag, nullptr},
            {"no_preview", &p.no_preview.value, value_kind::switch_flag, nullptr}};
}

// The whole "last" value, however long; empty when it is missing or not a text. The read's result
// code goes to result.
std::string read_last_device(HKEY key, HRESULT& result) {
    DWORD type = 0, size = 0;
    result = RegQueryValueExA(key, "last", nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    std::vector<char> text(std::size_t(size) + 1, '\0');
    result = RegQueryValueExA(key, "last", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (result != ERROR_SUCCESS) return {};
    return std::string(text.data()); // up to the first zero, as the text is used
}

// A saved value as it can be applied: picture values within the range the device reports (when it
// reports one), the overlay and preview switches as 0 or 1.
std::int32_t applicable(const ParamValue& record, std::int32_t saved) {
    if (record.max > record.min) return std::clamp(saved, record.min, record.max);
    return saved;
}

// A value that could not be saved keeps its old content in the registry; the log says so.
void report_failed_save(LSTATUS status, const std::string& key, const char* value) {
    if (status == ERROR_SUCCESS) return;
    log_message(("cant save " + std::string(value) + " in " + key).c_str(),
                ("error " + std::to_string(status)).c_str());
}

} // namespace

bool CVIDEO::is_video_input(long input) {
    if (!pCrossbar || input < 0 || input >= crossbarInputs) return false;
    LONG related = -1, type = 0;
    if (FAILED(pCrossbar->get_CrossbarPinInfo(TRUE, input, &related, &type))) return false;
    return kolbrin::input_name(type) != nullptr;
}

void CVIDEO::SaveConfig() {
    if (!opened) return;
    log_message("save configuration");
    get_capsDevice();
    const std::string name = kolbrin::narrow_of(devname);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, devices_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        report_failed_save(RegSetValueExA(key, "last", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.data()),
                                          DWORD(name.size())),
                           devices_key, "last");
        RegCloseKey(key);
    }
    const std::string path = devices_key + name;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        log_message(("cant create root" + path).c_str());
        return;
    }
    for (const stored_value& v : stored_values(videoParams)) {
        const DWORD value = DWORD(*v.member);
        report_failed_save(
            RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            path, v.name);
    }
    RegCloseKey(key);
}

void CVIDEO::LoadConfig() {
    log_message("load configuration");
    std::string name = kolbrin::narrow_of(devname);
    if (!opened) name.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, devices_key, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        const std::string last = read_last_device(key, lastResult);
        RegCloseKey(key);
        if (last != name) {
            name = last;
            if (opened) uninit();
        }
    }
    if (!opened) {
        const kolbrin::UString wide(name.c_str());
        if (!open(name.empty() ? nullptr : wide.wide())) open(nullptr);
    }
    if (opened && !running) play();
    const std::string path = devices_key + name;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        log_message(("cant create root" + path).c_str());
        return;
    }
    if (opened) {
        get_capsDevice();
        for (const stored_value& v : stored_values(videoParams)) {
            DWORD value = 0, type = 0, size = sizeof value;
            if (RegQueryValueExA(key, v.name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD || size != sizeof value)
                continue;
            const auto saved = std::int32_t(value);
            switch (v.kind) {
            case value_kind::input:
                // Only an input the crossbar has, and a video one: anything else loses the picture.
                if (is_video_input(saved)) *v.member = saved;
                break;
            case value_kind::standard:
                if (saved >= 0 && saved <= kolbrin::unknown_standard_index) *v.member = saved;
                break;
            case value_kind::picture:
                *v.member = applicable(*v.range, saved);
                break;
            case value_kind::switch_flag:
                *v.member = saved != 0 ? 1 : 0;
                break;
            }
        }
        set_capsDevice(&videoParams);
    }
    RegCloseKey(key);
}
