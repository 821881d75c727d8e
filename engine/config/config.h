#pragma once
// The operator's settings: one plain global `cfg`, kept in "config.dat" in the current directory as the
// raw 2,736-byte image of its fields (little-endian, no header, no version, no checksum).
// `cfg` comes with the tvx_settings library: a program that links it reads "config.dat" during static
// initialisation and writes it back at exit. tvx_config alone has the type and no object.

#include "engine/config/radar_model.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tvx::config {

// The fields in file order. Padding is explicit: it is part of the file and survives a load and a save.
struct config_image {
    std::int32_t speed_limit;    // km/h
    std::int32_t clip_length;    // seconds of an automatic clip
    std::int32_t direction;      // 0 oncoming, 1 same way
    std::int32_t sensitivity;    // Sorvan gain in dB, or Dravel level 0..2
    char codec_name[128];        // zero-terminated
    std::uint32_t codec_type;    // fccType
    std::uint32_t codec_handler; // fccHandler
    std::int32_t deinterlace;    // 1: the capture library deinterlaces
    char locations[10][256];     // place names (CP1251), newest first; [0] is the current place
    std::uint8_t zoom_on_record; // stored only
    std::uint8_t padding1[3];
    std::int32_t label_format;      // 0 white letters, anything else black letters
    std::int32_t mobility;          // 0 stationary, 1 moving
    std::int32_t show_patrol_speed; // 0 or 1
    std::uint8_t radar_type;        // a radar_model, stored as the byte the file holds
    std::uint8_t padding2[3];
};

constexpr std::size_t config_file_size = 2736;
constexpr const char* config_file_name = "config.dat";
// A save writes the new image here first and then renames it over "config.dat".
constexpr const char* config_side_file_name = "config.dat.new";

static_assert(sizeof(config_image) == config_file_size);
static_assert(offsetof(config_image, speed_limit) == 0);
static_assert(offsetof(config_image, clip_length) == 4);
static_assert(offsetof(config_image, direction) == 8);
static_assert(offsetof(config_image, sensitivity) == 12);
static_assert(offsetof(config_image, codec_name) == 16);
static_assert(offsetof(config_image, codec_type) == 144);
static_assert(offsetof(config_image, codec_handler) == 148);
static_assert(offsetof(config_image, deinterlace) == 152);
static_assert(offsetof(config_image, locations) == 156);
static_assert(offsetof(config_image, zoom_on_record) == 2716);
static_assert(offsetof(config_image, padding1) == 2717);
static_assert(offsetof(config_image, label_format) == 2720);
static_assert(offsetof(config_image, mobility) == 2724);
static_assert(offsetof(config_image, show_patrol_speed) == 2728);
static_assert(offsetof(config_image, radar_type) == 2732);
static_assert(offsetof(config_image, padding2) == 2733);

// What the recorder takes from the settings, copied whole: a clip never mixes two versions of them.
struct recording_settings {
    std::uint32_t codec_type = 0;
    std::uint32_t codec_handler = 0;
    bool deinterlace = false; // the capture library deinterlaces; the recorder doubles no fields
    std::int32_t label_format = 0;
    char place[256] = {}; // the current place (locations[0]), zero-terminated
};

} // namespace tvx::config

class config_t : public tvx::config::config_image {
public:
    // All fields zero, then the defaults (limit 60, clip length 10, sensitivity -33, the Sorvan), then
    // load().
    config_t();
    // save(): the settings are written at exit.
    ~config_t();

    config_t(const config_t&) = delete;
    config_t& operator=(const config_t&) = delete;

    // Copies the bytes of "config.dat" over the fields as they are: a short file overwrites only its leading
    // bytes, bytes beyond 2,736 are ignored, a missing or unopenable file changes nothing. Only the texts are
    // touched: each is cut at its last byte so that it always ends inside its slot.
    void load();

    // The settings have one owner across threads. The window thread changes fields only inside
    // change(), which holds the settings lock for `edit`; it may read them as they are. Any other
    // thread reads them only through the copies below, taken under the same lock. `edit` must not
    // wait for another thread.
    template <class Edit> void change(Edit&& edit) {
        std::lock_guard lock(guard_);
        edit();
    }
    tvx::config::recording_settings current_recording() const;
    std::int32_t current_speed_limit() const;
    std::int32_t current_clip_length() const;

    // Writes all 2,736 bytes to "config.dat". The new image goes to a side file first, reaches the disk and
    // only then replaces the old file, so a failed save or a power cut keeps the previous settings. A failed
    // save is reported with its reason (tvx::core::report) and gives false.
    bool save();

private:
    tvx::config::config_image* image() { return this; }

    mutable std::mutex guard_;
};

// The process's settings (defaults, then "config.dat"); saved when the process exits. The window
// thread changes them (change()); the recorder and the over-limit test read copies.
extern config_t cfg;
