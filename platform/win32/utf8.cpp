/*
 * Strict UTF-8 decoding and conversion to UTF-16. next_utf8 checks the lead byte, the continuation
 * bytes and the range of one sequence, and utf8_to_utf16 loops over it, replacing each failure.
 */
#include "platform/win32/utf8.h"

namespace tvx::win32 {

std::optional<char32_t> next_utf8(std::string_view text, std::size_t& i) {
    auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    // The chain gives F5..FF an extra of 2, so the second test is what rejects them; 80..C1 get
    // -1.
    if (extra < 0 || lead > 0xF4) return std::nullopt;
    char32_t c = lead & (0x3F >> extra);
    std::size_t start = i;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            i = start;
            return std::nullopt;
        }
        // Example: E2 82 AC starts from E2 & 0x0F = 0x2, then gives 0x82, then 0x20AC.
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        i = start;
        return std::nullopt;
    }
    return c;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_utf8(text, i).value_or(0xFFFD);
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

} // namespace tvx::win32
