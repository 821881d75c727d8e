/*
 * Converts each byte from code page 866 to UTF-16, then to code page 1251, using the substitute
 * where no mapping exists.
 */
#include "platform/win32/oem.h"

#include "platform/win32/codepage.h"

BOOL OemToCharA(LPCSTR src, LPSTR dst) {
    if (!src || !dst) return FALSE;
    for (;; ++src, ++dst) {
        const auto byte = static_cast<unsigned char>(*src);
        const auto converted = tvx::win32::utf16_to_cp1251(tvx::win32::cp866_to_utf16(byte));
        *dst = char(converted.value_or(tvx::win32::cp1251_substitute));
        // The terminating zero is converted and stored before the loop returns.
        if (!byte) return TRUE;
    }
}
