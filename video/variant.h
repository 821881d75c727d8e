#pragma once
// The library's stand-ins for the two VCL string types its interface names: a variant that
// holds a wide string, and a narrow (code page 1251) string.

#include <string>

namespace kolbrin {

using Variant = std::u16string;
using AnsiString = std::string;

} // namespace kolbrin
