/*
 * Defines the one settings object, cfg, in its start-up slot.
 */
#include "engine/config/config.h"
#include "engine/config/startup_order.h"

config_t cfg TVX_STARTUP_SLOT(settings_slot);
