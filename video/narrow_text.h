#pragma once
// The library's narrow text is code page 1251: one byte per character both ways. Characters
// that the code page cannot hold become '?'.

#include <string>

namespace kolbrin {

char16_t narrow_to_wide(char byte);
char wide_to_narrow(char16_t wide);

// The whole text, one byte per character.
std::string narrow_of(const char16_t* wide);

} // namespace kolbrin
