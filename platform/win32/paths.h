#pragma once
// Narrow paths as the program builds them (code page 1251, "\" or "/" between folders) and as the
// Linux file system takes them (UTF-8, "/").

#include <optional>
#include <string>
#include <string_view>

namespace tvx::win32 {

// The file-system form of a program path: "\" becomes "/", the text becomes UTF-8.
std::string native_path(std::string_view path);

// The program form of a file-system name; nothing when it holds a character outside the code page.
std::optional<std::string> program_path(std::string_view native);

// The file-system folder of the program's own settings: "tarvex" under $XDG_CONFIG_HOME, else under
// ~/.config; empty when neither $XDG_CONFIG_HOME nor $HOME is set. Read anew at each call.
std::string config_folder();

} // namespace tvx::win32
