#include "console/unit1_globals.h"

// One translation unit, so that the order of declaration is the order in which their destructors
// are registered, and they run in the reverse of it.
ptr_t<ILens> lens_ptr;
ptr_t<GLOBAL> global_ptr;
ptr_t<IRadar> radar_ptr;
