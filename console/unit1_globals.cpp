/*
 * Defines the three holders; each startup slot fixes when it is made and released.
 */
#include "console/unit1_globals.h"

#include "engine/config/startup_order.h"

ptr_t<ILens> lens_ptr TVX_STARTUP_SLOT(lens_holder_slot);
ptr_t<GLOBAL> global_ptr TVX_STARTUP_SLOT(flags_holder_slot);
ptr_t<IRadar> radar_ptr TVX_STARTUP_SLOT(radar_holder_slot);
