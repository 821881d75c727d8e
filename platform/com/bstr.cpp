/*
 * Allocates COM strings as one malloc block: a 4-byte byte count, the UTF-16 text, then one zero
 * character. The BSTR points just past the count, so header steps back from it to read the length
 * or to free the block.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// The length in bytes sits in the 4 bytes in front of the text.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* header(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    // For length 3 with 2-byte OLECHAR: 4 + 6 + 2 = 12 bytes.
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::uint32_t prefix = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &prefix, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (text) std::free(header(text));
}

UINT SysStringLen(BSTR text) {
    // The prefix holds bytes, so 6 bytes divided by 2 gives 3 characters.
    return text ? *header(text) / sizeof(OLECHAR) : 0;
}
