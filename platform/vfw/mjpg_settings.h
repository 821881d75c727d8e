#pragma once
// The Motion JPEG codec's quality as the user last confirmed it, kept for every instance opened later in
// this process and in the file "tarvex/codecs/mjpg.state" under $XDG_CONFIG_HOME (else ~/.config).

#include <string>

#include "platform/win32/types.h"

namespace tvx::vfw {

constexpr int mjpg_default_quality = 85;

// The 12 bytes of the codec's state (ICM_GETSTATE), also the settings file's content.
struct mjpg_state {
    DWORD magic;   // "MJPQ"
    DWORD version; // 1
    DWORD quality; // 1..100
};
static_assert(sizeof(mjpg_state) == 12);

mjpg_state make_mjpg_state(int quality);
// True for a state of this codec and version with a quality in range.
bool valid_mjpg_state(const void* bytes, std::size_t size);

// The saved quality, read from the settings file once per process (again when its path changes); the
// default when there is none. A file that is there but damaged or unreadable gives the default too,
// and a report line ("mjpg") that names it.
int mjpg_saved_quality();
// Keeps quality for new instances and writes the settings file (atomically; a failure keeps the old file).
void mjpg_save_quality(int quality);
// Path of the settings file, empty when neither $XDG_CONFIG_HOME nor $HOME is set.
std::string mjpg_settings_path();

} // namespace tvx::vfw
