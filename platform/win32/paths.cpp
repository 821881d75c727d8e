/*
 * Translates between program paths and file-system paths, and locates the settings folder from the
 * environment.
 */
#include "platform/win32/paths.h"

#include "platform/win32/codepage.h"

#include <cstdlib>

namespace tvx::win32 {

std::string native_path(std::string_view path) {
    std::string native = cp1251_to_utf8(path);
    // The replacement runs after the conversion to UTF-8, where a byte equal to '\\' can only be
    // that ASCII character and never part of a longer sequence.
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

std::optional<std::string> program_path(std::string_view native) {
    return utf8_to_cp1251_exact(native);
}

std::string config_folder() {
    // A variable that is set but empty counts as unset, so a relative "/tarvex" is never returned.
    if (const char* base = std::getenv("XDG_CONFIG_HOME"); base != nullptr && *base != '\0')
        return std::string(base) + "/tarvex";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/tarvex";
    return {};
}

} // namespace tvx::win32
