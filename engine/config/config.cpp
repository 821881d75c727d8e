/*
 * Gives the process's settings their defaults, overlays them with the bytes of "config.dat", and
 * writes the whole image back through tvx::win32::replace_file. load takes guard_ while it
 * overwrites the fields, and the copy accessors take the same lock for the fields the recorder and
 * the over-limit test use.
 */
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
    // codec_name is 128 bytes, so byte 127 becomes 0 and a name that filled the slot loses its
    // last character.
    image.codec_name[sizeof image.codec_name - 1] = 0;
    for (auto& place : image.locations)
        place[sizeof place - 1] = 0;
}

} // namespace

config_t::config_t() {
    // Covers exactly the 2,736 bytes of the image, padding included, so the texts start empty;
    // guard_ lies outside the image and is not touched.
    std::memset(image(), 0, tvx::config::config_file_size);
    speed_limit = 60;
    clip_length = 10;
    direction = 0;
    sensitivity = -33;
    mobility = 0;
    show_patrol_speed = 0;
    radar_type = std::uint8_t(tvx::config::radar_model::sorvan);
    zoom_on_record = 0;
    label_format = 0;
    // load runs last, so the file's bytes win over these defaults, and a short file keeps the
    // defaults of the fields beyond its end.
    load();
}

config_t::~config_t() {
    save();
}

void config_t::load() {
    file_t file;
    // A file that cannot be opened leaves the defaults, and the lock is taken only once the open
    // has succeeded.
    if (!file.open_existing(tvx::config::config_file_name)) return;
    // A short read leaves the bytes behind the count read as they were.
    std::lock_guard lock(guard_);
    file.read(image(), tvx::config::config_file_size);
    file.close();
    // Runs after every read, short or full, because any slot may arrive without its terminator.
    terminate_texts(*image());
}

tvx::config::recording_settings config_t::current_recording() const {
    tvx::config::recording_settings copy;
    std::lock_guard lock(guard_);
    copy.codec_type = codec_type;
    copy.codec_handler = codec_handler;
    copy.deinterlace = deinterlace != 0;
    copy.label_format = label_format;
    static_assert(sizeof copy.place == sizeof locations[0]);
    // The whole 256-byte slot is copied under the lock and cut at its last byte, so the copy ends
    // inside its slot even when the stored text fills it.
    std::memcpy(copy.place, locations[0], sizeof copy.place);
    copy.place[sizeof copy.place - 1] = 0;
    return copy;
}

std::int32_t config_t::current_speed_limit() const {
    std::lock_guard lock(guard_);
    return speed_limit;
}

std::int32_t config_t::current_clip_length() const {
    std::lock_guard lock(guard_);
    return clip_length;
}

bool config_t::save() {
    using namespace tvx::config;
    if (tvx::win32::replace_file(tvx::win32::native_path(config_file_name), image(), config_file_size))
        return true;
    // The reason reported is the text for errno as it stands after the failed replace.
    tvx::core::report("config_t", "the settings are not saved to %s: %s", config_file_name,
                      std::strerror(errno));
    return false;
}
