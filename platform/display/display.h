#pragma once
// The display mode: ChangeDisplaySettingsA over XRandR on the X display named by DISPLAY; elsewhere
// (no display, no RandR, another window system) every change fails with DISP_CHANGE_FAILED and the
// screen stays as it is.
//
// The first change away from the mode in force is remembered as the original. From then on a helper
// process (tarvex-display-guard) watches the program: however the program ends (a crash signal, an
// uncaught exception, a kill) the helper puts the original mode back unless the program did so
// itself. A change whose width and height are the original's returns to the original mode itself,
// its refresh rate included; a null mode does the same. Nothing is stored for later sessions:
// CDS_UPDATEREGISTRY applies the mode like any other change.

#include "platform/win32/types.h"

#include <functional>

#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u

#define CDS_UPDATEREGISTRY 0x00000001u
#define CDS_TEST 0x00000002u
#define CDS_FULLSCREEN 0x00000004u

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// The display-mode record: only the fields named in dmFields are read.
struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};

// Switches the primary output to a mode of the given width and height (either left out: as now),
// with the refresh rate nearest to dmDisplayFrequency when that is given. DISP_CHANGE_BADMODE when
// the output has no mode of that size, DISP_CHANGE_FAILED when there is no display to change.
// CDS_TEST only checks. A null mode with flags 0 returns to the original mode.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

namespace tvx::display {

struct display_mode_request {
    bool reset;    // a null mode: back to the original
    DEVMODEA mode; // zero for a reset
    DWORD flags;
};

// Test seam: while a sink is installed every change goes to it, and its answer is the result.
using display_mode_sink = std::function<LONG(const display_mode_request&)>;
// Installs a sink (an empty one puts the display back) and returns the one it replaces.
display_mode_sink set_display_mode_sink(display_mode_sink sink);

// Where the helper process is looked for: by default beside the running executable, then where the
// build put it. Tests of the display itself point elsewhere.
void set_display_guard_path(const char* path);

} // namespace tvx::display
