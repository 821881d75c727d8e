#include "engine/config/config.h"

#include "engine/core/file.h"
#include "engine/core/report.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <cstring>

namespace {

// A slot whose terminator the file did not carry would let every reader run into the next field.
void terminate_texts(tvx::config::config_image& image) {
    image.codec_name[sizeof image.codec_name - 1] = 0;
    for (auto& place : image.locations)
        place[sizeof place - 1] = 0;
}

} // namespace

config_t::config_t() {
    std::memset(image(), 0, tvx::config::config_file_size);
    speed_limit = 60;
    clip_length = 10;
    direction = 0;
    sensitivity = -33;
    mobility = 0;
    show_patrol_speed = 0;
    radar_type = 1;
    zoom_on_record = 0;
    label_format = 0;
    load();
}

config_t::~config_t() {
    save();
}

void config_t::load() {
    file_t file;
    if (!file.open_existing(tvx::config::config_file_name)) return;
    // A short read leaves the bytes behind the count read as they were.
    file.read(image(), tvx::config::config_file_size);
    file.close();
    terminate_texts(*image());
}

bool config_t::save() {
    using namespace tvx::config;
    if (tvx::win32::replace_file(tvx::win32::native_path(config_file_name), image(), config_file_size))
        return true;
    tvx::core::report("config_t", "the settings are not saved to %s: %s", config_file_name,
                      std::strerror(errno));
    return false;
}
