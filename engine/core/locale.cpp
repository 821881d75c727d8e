/*
 * init_locale does nothing, so calling it changes no process state.
 */
#include "engine/core/locale.h"

void init_locale() {}
