#pragma once
// Code page 1251, our own table: narrow texts of the program (place names, overlay texts, paths,
// message-box texts) are in this code page; the process locale is never consulted.
//
// Every one of the 256 bytes has a UTF-16 value (0x98, unassigned, stands for U+0098), so narrow
// to wide never fails. Wide or UTF-8 characters outside the code page become '?'.

#include "platform/win32/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace tvx::win32 {

inline constexpr char cp1251_substitute = '?';

char16_t cp1251_to_utf16(unsigned char byte);

// The code page byte of a UTF-16 unit; nothing when the code page lacks it (surrogates included).
std::optional<unsigned char> utf16_to_cp1251(char16_t unit);

std::u16string cp1251_to_utf16(std::string_view text);

// Every unit outside the code page becomes '?'; each unit gives exactly one byte.
std::string utf16_to_cp1251(std::u16string_view text);

std::string cp1251_to_utf8(std::string_view text);

// Nothing when the text is not valid UTF-8 or holds a character outside the code page.
std::optional<std::string> utf8_to_cp1251_exact(std::string_view text);

// As above, with each such character (or each invalid byte) as '?'.
std::string utf8_to_cp1251(std::string_view text);

// Code page 866 (the OEM code page of Cyrillic DOS texts): every byte has a UTF-16 value, bytes below
// 0x80 being ASCII.
char16_t cp866_to_utf16(unsigned char byte);

// Lower case of a code page 1251 byte, for the Latin and Cyrillic letters.
unsigned char cp1251_lower(unsigned char byte);

} // namespace tvx::win32
