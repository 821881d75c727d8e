#pragma once
// The OEM to ANSI conversion of narrow texts: code page 866 to code page 1251, our own tables.
// A character that code page 1251 lacks (box drawing, a few signs) becomes '?'.

#include "platform/win32/types.h"

// Converts the zero-terminated text src into dst, which may be src itself (in place) and must hold as
// many bytes; FALSE for a null pointer.
BOOL OemToCharA(LPCSTR src, LPSTR dst);
