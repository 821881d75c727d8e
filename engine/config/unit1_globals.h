#pragma once
// Globals of the main window's unit that live for the whole process, built during static
// initialisation in this order and destroyed in the reverse order at exit: the lens holder (empty),
// the flags holder (empty), the settings (defaults, then "config.dat"), the radar holder (empty).
// At exit the radar goes first (normally the main window has released it already), then the settings,
// which saves "config.dat" into the current directory of that moment, then the flags and the lens.

#include "engine/config/config.h"
#include "engine/config/global.h"
#include "engine/core/holders.h"
#include "engine/devices/lens.h"
#include "engine/devices/radar.h"

extern ptr_t<ILens> lens_ptr;
extern ptr_t<GLOBAL> global_ptr;
extern config_t cfg;
extern ptr_t<IRadar> radar_ptr;
