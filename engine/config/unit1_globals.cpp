#include "engine/config/unit1_globals.h"

// One translation unit, so that the order of declaration is the order of construction; the holders
// are constant-initialised, and their destructors run in the reverse of this order as well.
ptr_t<ILens> lens_ptr;
ptr_t<GLOBAL> global_ptr;
config_t cfg;
ptr_t<IRadar> radar_ptr;
