#include "platform/vfw/mjpg_settings.h"

#include "platform/win32/make_folders.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/report.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace tvx::vfw {
namespace {

constexpr DWORD state_magic = MAKEFOURCC('M', 'J', 'P', 'Q');
constexpr DWORD state_version = 1;

std::mutex settings_lock;
int saved = 0; // 0 until loaded
std::string saved_path;

// A file that is there but gives no quality is reported: the operator would otherwise record with the
// default quality without knowing the one confirmed before is lost. A missing file is the first run.
int load_quality(const std::string& path) {
    if (path.empty()) return mjpg_default_quality;
    mjpg_state s{};
    const long got = tvx::win32::read_file_start(path, &s, sizeof(s));
    if (got == long(sizeof(s)) && valid_mjpg_state(&s, sizeof(s))) return int(s.quality);
    if (got < 0 && errno == ENOENT) return mjpg_default_quality;
    if (got < 0)
        tvx::win32::report(
            "mjpg", "the saved settings %s cannot be read (%s): the default quality %d is used", path.c_str(),
            errno == EINVAL ? "not a regular file" : std::strerror(errno), mjpg_default_quality);
    else if (got < long(sizeof(s)))
        tvx::win32::report(
            "mjpg", "the saved settings %s are damaged (%ld of %zu bytes): the default quality %d is used",
            path.c_str(), got, sizeof(s), mjpg_default_quality);
    else
        tvx::win32::report("mjpg",
                           "the saved settings %s are damaged (not a quality of this codec): the default "
                           "quality %d is used",
                           path.c_str(), mjpg_default_quality);
    return mjpg_default_quality;
}

} // namespace

mjpg_state make_mjpg_state(int quality) {
    return {state_magic, state_version, DWORD(quality)};
}

bool valid_mjpg_state(const void* bytes, std::size_t size) {
    if (bytes == nullptr || size < sizeof(mjpg_state)) return false;
    mjpg_state s;
    std::memcpy(&s, bytes, sizeof(s));
    return s.magic == state_magic && s.version == state_version && s.quality >= 1 && s.quality <= 100;
}

std::string mjpg_settings_path() {
    std::string folder = tvx::win32::config_folder();
    return folder.empty() ? folder : folder + "/codecs/mjpg.state";
}

int mjpg_saved_quality() {
    std::lock_guard guard(settings_lock);
    std::string path = mjpg_settings_path();
    if (saved == 0 || path != saved_path) {
        saved = load_quality(path);
        saved_path = path;
    }
    return saved;
}

void mjpg_save_quality(int quality) {
    std::lock_guard guard(settings_lock);
    std::string path = mjpg_settings_path();
    saved = quality;
    saved_path = path;
    if (path.empty()) return;
    // Unchecked: without its folder the write below fails, which keeps the old file as a failed write does.
    tvx::win32::make_folders(std::filesystem::path(path).parent_path().string(), 0777);
    mjpg_state s = make_mjpg_state(quality);
    tvx::win32::replace_file(path, &s, sizeof(s));
}

} // namespace tvx::vfw
