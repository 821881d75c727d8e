/*
 * Converts single characters and whole strings between UTF-16 and code page 1251 through the
 * platform's code-page helpers.
 */
#include "video/narrow_text.h"

#include "platform/win32/codepage.h"

namespace kolbrin {

char16_t narrow_to_wide(char byte) {
    // The cast to unsigned char keeps bytes above 127 from turning negative before the lookup.
    return tvx::win32::cp1251_to_utf16(static_cast<unsigned char>(byte));
}

char wide_to_narrow(char16_t wide) {
    auto byte = tvx::win32::utf16_to_cp1251(wide);
    return byte ? static_cast<char>(*byte) : tvx::win32::cp1251_substitute;
}

std::string narrow_of(const char16_t* wide) {
    // A null pointer gives an empty string.
    return wide ? tvx::win32::utf16_to_cp1251(std::u16string_view(wide)) : std::string();
}

} // namespace kolbrin
