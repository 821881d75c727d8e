#include "engine/config/config.h"

config_t cfg;
