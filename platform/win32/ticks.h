#pragma once
// The millisecond tick count and sleeping.

#include "platform/win32/types.h"

// Milliseconds on a monotonic clock; wraps to 0 after 2^32 ms (about 49.7 days).
DWORD GetTickCount();
// The same clock without the wrap; GetTickCount is its low 32 bits.
ULONGLONG GetTickCount64();

// Waits at least ms milliseconds of the tick clock; 0 gives up the rest of the time slice.
// For threads made by CreateThread this is where TerminateThread can end them.
void Sleep(DWORD ms);

namespace tvx::win32 {

// Test seams. The clock reads set_tick_count's value plus the time since, multiplied by the rate;
// Sleep waits ms / rate of real time. Tests put the count near the wrap, jump it forward, or run
// long waits quickly, and must restore the rate to 1 when done.
void set_tick_count(ULONGLONG ticks);
void advance_ticks(ULONGLONG ms);
void set_clock_rate(unsigned rate);

} // namespace tvx::win32
