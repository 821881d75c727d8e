#pragma once
// The application's critical-section lock, its scope guard over the one global lock, and that lock.

#include "platform/win32/sync.h"

class critsection_t {
public:
    critsection_t();
    ~critsection_t();
    critsection_t(const critsection_t&) = delete;
    critsection_t& operator=(const critsection_t&) = delete;

    // Re-entrant: the owning thread may enter again and leaves as often as it entered.
    void enter();
    void leave();

private:
    CRITICAL_SECTION section;
};

// The one global lock, taken by the radar thread for each polling cycle. It lives until the
// process ends, so that no thread can outlive it.
extern critsection_t& g_radar_lock;

// Enters g_radar_lock for the life of the guard; leaves it also when an exception (or a forced
// thread end) unwinds the scope.
class cclock_t {
public:
    cclock_t();
    ~cclock_t();
    cclock_t(const cclock_t&) = delete;
    cclock_t& operator=(const cclock_t&) = delete;
};
