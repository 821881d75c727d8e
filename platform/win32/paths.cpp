#include "platform/win32/paths.h"

#include "platform/win32/codepage.h"

namespace tvx::win32 {

std::string native_path(std::string_view path) {
    std::string native = cp1251_to_utf8(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

std::optional<std::string> program_path(std::string_view native) {
    return utf8_to_cp1251_exact(native);
}

} // namespace tvx::win32
