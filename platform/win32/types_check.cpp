/*
 * Builds types.h on its own and repeats its width checks.
 */
#include "platform/win32/types.h"

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WCHAR) == 2 && sizeof(BOOL) == 4);
