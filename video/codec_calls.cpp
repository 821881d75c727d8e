/*
 * Wraps the compression manager calls the library makes so that any exception escaping a codec
 * becomes an error result. It converts ICINFO text fields to the cp1251 code page and holds the
 * codec catalogue as one function-local static.
 */
#include "video/codec_calls.h"

#include "platform/win32/codepage.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <string_view>

namespace kolbrin {
namespace {

// A text field of the ICINFO up to its terminator, never past the field.
template <std::size_t N> std::string narrow_field(const WCHAR (&field)[N]) {
    // An unterminated field makes end equal field + N, so all N characters are taken.
    const WCHAR* end = std::find(field, field + N, u'\0');
    return tvx::win32::utf16_to_cp1251(std::u16string_view(field, std::size_t(end - field)));
}

} // namespace

LRESULT codec_message(HIC codec, UINT message, const void* first, const void* second) {
    try {
        return ICSendMessage(codec, message, reinterpret_cast<DWORD_PTR>(first),
                             reinterpret_cast<DWORD_PTR>(second));
    } catch (...) {
        return ICERR_INTERNAL;
    }
}

bool codec_info(HIC codec, ICINFO& info) {
    try {
        return ICGetInfo(codec, &info, sizeof(ICINFO)) != 0;
    } catch (...) {
        return false;
    }
}

bool driver_file_exists(const ICINFO& info) {
    std::string path = narrow_field(info.szDriver);
    // An empty szDriver counts as no file, without asking the file system.
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string codec_description(const ICINFO& info) {
    return narrow_field(info.szDescription);
}

videocodecs_t& videocodecs() {
    static videocodecs_t catalogue;
    return catalogue;
}

} // namespace kolbrin
