#include "engine/config/unit1_globals.h"

// One translation unit, so that the order of declaration is the order of construction.
ptr_t<GLOBAL> global_ptr;
config_t cfg;
