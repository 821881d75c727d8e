#include "engine/core/critsection.h"

critsection_t::critsection_t() {
    InitializeCriticalSection(&section);
}

critsection_t::~critsection_t() {
    DeleteCriticalSection(&section);
}

void critsection_t::enter() {
    EnterCriticalSection(&section);
}

void critsection_t::leave() {
    LeaveCriticalSection(&section);
}

// Deliberately never destroyed: a worker still running at exit must not find it gone.
critsection_t& g_radar_lock = *new critsection_t;

cclock_t::cclock_t() {
    g_radar_lock.enter();
}

cclock_t::~cclock_t() {
    g_radar_lock.leave();
}
