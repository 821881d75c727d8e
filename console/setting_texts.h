#pragma once
// Texts of the settings file as the windows show them: "config.dat" keeps them in code page 1251, in
// fixed slots of bytes ending with a zero; the windows hold UTF-8.

#include <cstddef>
#include <optional>
#include <string>

namespace tvx::console {

// The slot's text up to its first zero (or its end), as UTF-8.
std::string slot_text(const char* slot, std::size_t slot_size);

// The bytes a window text takes in a slot: code page 1251, cut to the slot's size less its zero.
// Nothing when the text holds a character that the code page lacks (or is not valid UTF-8).
std::optional<std::string> slot_bytes(const std::string& text, std::size_t slot_size);

// Writes bytes already fitted by slot_bytes into the slot, zeros after them.
void store_slot(char* slot, std::size_t slot_size, const std::string& bytes);

} // namespace tvx::console
