#pragma once
// Holders of the main window's unit that live for the whole process: the lens, the flags record and
// the radar, each empty at start. They and the settings `cfg` (engine/config/config.h) are made and
// released in the order of engine/config/startup_order.h: at exit the radar first (normally the main
// window has released it already), then `cfg` saves, then the flags (`current_global` becomes null)
// and the lens.

#include "engine/config/global.h"
#include "engine/core/holders.h"
#include "engine/devices/lens.h"
#include "engine/devices/radar.h"

extern ptr_t<ILens> lens_ptr;
extern ptr_t<GLOBAL> global_ptr;
extern ptr_t<IRadar> radar_ptr;
