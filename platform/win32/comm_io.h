#pragma once
// The time-out rules of COMMTIMEOUTS over any byte source that can wait for input until a deadline.
// Serial ports and FTDI converters share them, so both behave alike.

#include "platform/win32/comm.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tvx::win32 {

using comm_clock = std::chrono::steady_clock;
using comm_deadline = std::optional<comm_clock::time_point>;

// Reads up to `n` bytes from the source: waits until at least one byte is there or the deadline
// passes (no deadline: waits as long as it takes); returns the bytes read, 0 at the deadline, or -1
// when the device failed or went away.
using read_some_fn = std::function<long(BYTE* buffer, DWORD n, comm_deadline deadline)>;

struct comm_result {
    DWORD count = 0;     // bytes moved before the transfer ended
    bool failed = false; // the device failed; the count still holds what arrived before
};

// One read of n bytes under the COMMTIMEOUTS rules.
comm_result timed_read(const COMMTIMEOUTS& timeouts, BYTE* buffer, DWORD n, const read_some_fn& read_some);

// The deadline of a write of n bytes, none when the write total time-out is not used.
comm_deadline write_deadline(const COMMTIMEOUTS& timeouts, DWORD n);

} // namespace tvx::win32
