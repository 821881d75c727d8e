#pragma once
// Font files the application brings along: registered for this process only, so that the families
// they hold can be named in fonts. Paths are code page 1251 and may use "\" as separator.

#include "platform/win32/types.h"

// The number of font families the file added (0 when it cannot be read as a font).
int AddFontResourceA(LPCSTR file_name);
// Takes back a file added before; FALSE when it was not added.
BOOL RemoveFontResourceA(LPCSTR file_name);
