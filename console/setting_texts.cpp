/*
 * Converts settings-file slots between code page 1251 and UTF-8. slot_text reads a slot,
 * slot_bytes converts and cuts a window text, and store_slot writes that result back into the slot
 * with zeros after it.
 */
#include "console/setting_texts.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tvx::console {

std::string slot_text(const char* slot, std::size_t slot_size) {
    const std::size_t length = ::strnlen(slot, slot_size);
    return tvx::win32::cp1251_to_utf8(std::string_view(slot, length));
}

std::optional<std::string> slot_bytes(const std::string& text, std::size_t slot_size) {
    auto bytes = tvx::win32::utf8_to_cp1251_exact(text);
    if (!bytes) return std::nullopt;
    // One byte per character: a cut never splits one.
    if (slot_size > 0 && bytes->size() > slot_size - 1) bytes->resize(slot_size - 1);
    return bytes;
}

void store_slot(char* slot, std::size_t slot_size, const std::string& bytes) {
    std::memset(slot, 0, slot_size);
    // A zero-size slot takes no bytes; in any other slot the last byte stays zero.
    std::memcpy(slot, bytes.data(), std::min(bytes.size(), slot_size > 0 ? slot_size - 1 : 0));
}

} // namespace tvx::console
