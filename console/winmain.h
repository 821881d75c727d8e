#pragma once
// The program's entry point: registers the windows' fonts, starts the window application, creates
// the main window and the preview window, runs the message loop until the main window closes and
// removes the fonts again. An exception that escapes is shown in an error box (one that is not a
// window-layer exception with an empty message) and the program still ends normally. Returns 0 in
// every case.
//
// The caller then destroys the windows (Application->DestroyComponents()), before the main unit's
// globals go at exit.

#include "platform/win32/types.h"

#include <array>
#include <string>

using HINSTANCE = void*;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

namespace tvx::console {

// The font files, relative to the folder of the program's executable: the typefaces "Niamey",
// "Pragmatica" and "Impact" (the recorded speeds), which the windows name and no system provides.
inline constexpr const char* niamey_font = "resources//fonts//niamey.ttf";
inline constexpr const char* pragmatica_font = "resources//fonts//pragmatica.ttf";
inline constexpr const char* impact_font = "resources//fonts//impact.otf";
inline constexpr std::array<const char*, 3> window_fonts{niamey_font, pragmatica_font, impact_font};

// A file named relative to the executable's folder (the relative name itself when that folder
// cannot be named), as a program path.
std::string beside_program(const char* relative);

} // namespace tvx::console
