/*
 * Turns the COMMTIMEOUTS read rules into deadlines handed to a read_some callback, and computes
 * the single deadline of a write. timed_read calls the callback until n bytes arrive, the callback
 * returns 0 at a deadline, or it returns -1 for a failure.
 */
#include "platform/win32/comm_io.h"

#include <algorithm>

namespace tvx::win32 {

namespace {

comm_deadline after_ms(comm_clock::time_point from, std::uint64_t ms) {
    return from + std::chrono::milliseconds(ms);
}

comm_deadline earlier(comm_deadline a, comm_deadline b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

} // namespace

comm_result timed_read(const COMMTIMEOUTS& t, BYTE* buffer, DWORD n, const read_some_fn& read_some) {
    comm_result result;
    if (n == 0) return result;
    const auto start = comm_clock::now();
    const bool poll_only = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    comm_deadline total;
    // Poll-only mode puts the total deadline at the start, so read_some hands back only what is
    // already there and its 0 ends the loop. Example: multiplier 10, constant 50 and n 4 give a
    // total of 90 ms after the start.
    if (poll_only)
        total = start;
    else if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0)
        total = after_ms(start, std::uint64_t(t.ReadTotalTimeoutMultiplier) * n + t.ReadTotalTimeoutConstant);
    const bool use_interval = !poll_only && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;

    while (result.count < n) {
        comm_deadline deadline = total;
        // The interval timer starts only after the first byte and restarts from now before each
        // later call; the earlier of it and the total deadline is used.
        if (use_interval && result.count > 0)
            deadline = earlier(deadline, after_ms(comm_clock::now(), t.ReadIntervalTimeout));
        const long got = read_some(buffer + result.count, n - result.count, deadline);
        if (got < 0) {
            result.failed = true;
            break;
        }
        if (got == 0) break;
        result.count += DWORD(got);
    }
    return result;
}

comm_deadline write_deadline(const COMMTIMEOUTS& t, DWORD n) {
    if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == 0) return std::nullopt;
    return after_ms(comm_clock::now(),
                    std::uint64_t(t.WriteTotalTimeoutMultiplier) * n + t.WriteTotalTimeoutConstant);
}

} // namespace tvx::win32
