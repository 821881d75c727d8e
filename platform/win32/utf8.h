#pragma once
// The one UTF-8 decoder of the tree, for text from outside (file names, device names from drivers):
// strict, so that no byte sequence decodes to a character that another sequence also gives, nor to a
// character that is none.

#include <optional>
#include <string>
#include <string_view>

namespace tvx::win32 {

// Decodes the sequence that begins at text[i] (i < text.size()) and moves i past it. Nothing for a
// byte that begins no valid sequence: an overlong form, a surrogate (U+D800..U+DFFF), a value above
// U+10FFFF, a lead byte C0, C1 or F5..FF, a continuation byte on its own, or a sequence cut short;
// i then moves past that one byte only.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& i);

// UTF-8 as UTF-16, characters above U+FFFF as surrogate pairs; each byte that begins no valid
// sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

} // namespace tvx::win32
