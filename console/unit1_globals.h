#pragma once
// Holders of the main window's unit that live for the whole process: the lens, the flags record and
// the radar, each empty at start. They are constant-initialised and emptied at exit in the reverse
// order: the radar first (normally the main window has released it already), then the flags
// (`current_global` becomes null) and the lens. The settings they sit beside are `cfg`
// (engine/config/config.h).

#include "engine/config/global.h"
#include "engine/core/holders.h"
#include "engine/devices/lens.h"
#include "engine/devices/radar.h"

extern ptr_t<ILens> lens_ptr;
extern ptr_t<GLOBAL> global_ptr;
extern ptr_t<IRadar> radar_ptr;
