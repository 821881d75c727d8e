#pragma once
// Globals of the main window's unit that live for the whole process. Built during static
// initialisation in this order, destroyed in the reverse order at exit: the flags holder (empty), then
// the settings (defaults, then "config.dat"); destroying the settings saves "config.dat" into the
// current directory of that moment.

#include "engine/config/config.h"
#include "engine/config/global.h"
#include "engine/core/holders.h"

extern ptr_t<GLOBAL> global_ptr;
extern config_t cfg;
