/*
 * Converts text between code page 1251, UTF-16 and UTF-8, and decodes code page 866 to UTF-16.
 * Bytes below 0x80 map to themselves; 0xC0..0xFF are computed, and the rest come from a 64-entry
 * table searched in reverse for encoding. Two UTF-8 encoders exist: the exact one fails on
 * anything it cannot map, and the other writes cp1251_substitute instead. cp1251_lower lowercases
 * one byte.
 */
#include "platform/win32/codepage.h"
#include "platform/win32/utf8.h"

#include <algorithm>
#include <array>

namespace tvx::win32 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> upper_half = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Code page 866 from 0x80 on: capital letters, small letters to "п", box drawing, the rest of the small
// letters, then the Ukrainian and Belarusian letters and a few signs.
constexpr std::array<char16_t, 128> cp866_upper_half = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Writes one to three bytes; callers pass only values below 0x10000. Example: 0x0410 gives 0xD0
// 0x90.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Paths and names are mostly plain ASCII, which reads the same in all three encodings.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<unsigned char> from_code_point(char32_t c) {
    // Code points past 0xFFFF have no byte here; they are rejected before the narrowing cast could
    // wrap them onto a unit that has one.
    if (c > 0xFFFF) return std::nullopt;
    return utf16_to_cp1251(char16_t(c));
}

} // namespace

char16_t cp1251_to_utf16(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return char16_t(0x0410 + (byte - 0xC0));
    return upper_half[byte - 0x80];
}

std::optional<unsigned char> utf16_to_cp1251(char16_t unit) {
    if (unit < 0x80) return static_cast<unsigned char>(unit);
    // The inverse of the arithmetic in cp1251_to_utf16: 0x0415 gives 0xC0 + 5 = 0xC5.
    if (unit >= 0x0410 && unit <= 0x044F) return static_cast<unsigned char>(0xC0 + (unit - 0x0410));
    // Linear search of the 64 table entries; the byte is 0x80 plus the index found.
    for (std::size_t k = 0; k < upper_half.size(); ++k)
        if (upper_half[k] == unit) return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

std::u16string cp1251_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out += cp1251_to_utf16(static_cast<unsigned char>(c));
    return out;
}

std::string utf16_to_cp1251(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text)
        out += char(utf16_to_cp1251(unit).value_or(cp1251_substitute));
    return out;
}

std::string cp1251_to_utf8(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    std::string out;
    // Only a size hint: a byte of 0x80 or above takes two or three UTF-8 bytes.
    out.reserve(text.size() * 2);
    for (char c : text)
        append_utf8(out, cp1251_to_utf16(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> utf8_to_cp1251_exact(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // i is advanced only by next_utf8; the loop never steps it itself.
        auto c = next_utf8(text, i);
        auto byte = c ? from_code_point(*c) : std::nullopt;
        // The first code point that fails to decode or has no byte makes the whole result empty,
        // with no partial text.
        if (!byte) return std::nullopt;
        out += char(*byte);
    }
    return out;
}

std::string utf8_to_cp1251(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = next_utf8(text, i);
        auto byte = c ? from_code_point(*c) : std::nullopt;
        // Unlike the exact form, each failure gives one substitute byte and the conversion goes
        // on.
        out += byte ? char(*byte) : cp1251_substitute;
    }
    return out;
}

char16_t cp866_to_utf16(unsigned char byte) {
    // Code page 866 has no computed range above 0x80; every byte there comes from the table.
    return byte < 0x80 ? char16_t(byte) : cp866_upper_half[byte - 0x80];
}

unsigned char cp1251_lower(unsigned char byte) {
    // ASCII capitals and 0xC0..0xDF move up by 0x20: 'A' 0x41 gives 0x61, and 0xC0 gives 0xE0,
    // which cp1251_to_utf16 reads as 0x0410 and 0x0430.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) return byte + 0x20;
    switch (byte) {
    case 0xA8: // Ё
        return 0xB8;
    case 0x80: // Ђ
        return 0x90;
    case 0x81: // Ѓ
        return 0x83;
    case 0x8A: // Љ
    case 0x8C: // Њ
    case 0x8D: // Ќ
    case 0x8E: // Ћ
    case 0x8F: // Џ
        return byte + 0x10;
    case 0xA1: // Ў
        return 0xA2;
    case 0xA3: // Ј
        return 0xBC;
    case 0xA5: // Ґ
        return 0xB4;
    case 0xAA: // Є
        return 0xBA;
    case 0xAF: // Ї
        return 0xBF;
    case 0xB2: // І
        return 0xB3;
    case 0xBD: // Ѕ
        return 0xBE;
    // Any other byte, including one already small, is returned unchanged.
    default:
        return byte;
    }
}

} // namespace tvx::win32
