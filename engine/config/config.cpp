#include "engine/config/config.h"

#include "engine/core/file.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A slot whose terminator the file did not carry would let every reader run into the next field.
void terminate_texts(tvx::config::config_image& image) {
    image.codec_name[sizeof image.codec_name - 1] = 0;
    for (auto& place : image.locations)
        place[sizeof place - 1] = 0;
}

// The new image must be on the disk before it takes the old one's name, or a power cut right after
// the rename could leave neither.
bool flush_to_disk(const char* name) {
    const int fd = ::open(name, O_RDONLY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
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
    bool written = false;
    {
        file_t file;
        if (file.open(tvx::config::config_side_file_name, CREATE_ALWAYS))
            written = file.write(image(), tvx::config::config_file_size);
    }
    if (written && flush_to_disk(tvx::config::config_side_file_name) &&
        std::rename(tvx::config::config_side_file_name, tvx::config::config_file_name) == 0)
        return true;
    std::remove(tvx::config::config_side_file_name);
    return false;
}
