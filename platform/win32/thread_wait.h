#pragma once
// Inside the layer: the sleep that TerminateThread can interrupt.

#include <cstdint>

namespace tvx::win32 {

// Waits ns of real time (0: yields). In a thread of CreateThread that TerminateThread is ending,
// throws thread_terminated instead, at once or as soon as the request comes.
void wait_in_current_thread(std::int64_t ns);

} // namespace tvx::win32
