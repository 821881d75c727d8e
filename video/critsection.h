#pragma once
// The library's lock: one re-entrant critical section, and a scope guard that holds it
// entered for its lifetime (also when an exception passes).

#include "platform/win32/sync.h"

namespace kolbrin {

class critsection_t {
public:
    critsection_t() { InitializeCriticalSection(&section); }
    ~critsection_t() { DeleteCriticalSection(&section); }
    critsection_t(const critsection_t&) = delete;
    critsection_t& operator=(const critsection_t&) = delete;

    void enter() { EnterCriticalSection(&section); }
    void leave() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};

class ccautolock_t {
public:
    explicit ccautolock_t(critsection_t& held) : lock(&held) { lock->enter(); }
    ~ccautolock_t() { lock->leave(); }
    ccautolock_t(const ccautolock_t&) = delete;
    ccautolock_t& operator=(const ccautolock_t&) = delete;

private:
    critsection_t* lock;
};

} // namespace kolbrin
