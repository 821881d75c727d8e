#pragma once
// The GDI+ start-up that every drawing wrapper shares: one start while any wrapper lives, counted by
// its users. The first user starts GDI+; when that fails an error box says so, and the wrappers go on
// with GDI+ not running (their calls then fail) until the users fall to zero and a later user tries
// again. The last user shuts GDI+ down. User-interface thread only.

#include <cstdint>

#include "platform/win32/types.h"

// The running GDI+: its start-up token, whether the start succeeded, and its users.
struct GDIInitialize {
    std::uintptr_t token;
    bool started;
    DWORD users;
};

// One more user; starts GDI+ when nothing is running.
void gdiplus_acquire();
// One user less; at none GDI+ is shut down.
void gdiplus_release();
// The current start-up, null while no wrapper lives.
const GDIInitialize* gdiplus_current();

// One user for its lifetime: the first member of every wrapper.
class refGDIPlus {
public:
    refGDIPlus() { gdiplus_acquire(); }
    ~refGDIPlus() { gdiplus_release(); }
    refGDIPlus(const refGDIPlus&) = delete;
    refGDIPlus& operator=(const refGDIPlus&) = delete;
};
