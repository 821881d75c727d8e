#include "engine/config/global.h"

GLOBAL* current_global = nullptr;

GLOBAL::GLOBAL() {
    current_global = this;
}

// A record replaced by a newer one must not take the newer one's pointer with it.
GLOBAL::~GLOBAL() {
    if (current_global == this) current_global = nullptr;
}
