#pragma once
// The pointer's display count, application-wide: the pointer is shown while the count is 0 or more.
// For the window thread.

#include "platform/win32/types.h"

// Adds 1 (show TRUE) or takes 1 (FALSE) from the display count and returns the new count. Crossing
// below 0 blanks the pointer over every window of the program; coming back to 0 shows it again.
int ShowCursor(BOOL show);
