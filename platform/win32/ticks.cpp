/*
 * A process-wide millisecond tick clock on CLOCK_MONOTONIC, with a test offset and rate. One
 * tick_clock under a mutex holds a base pair. Each seam rebases that pair at the current reading,
 * so the count moves only by what the seam asks, and Sleep divides its real wait by the rate.
 */
#include "platform/win32/ticks.h"

#include "platform/win32/thread_wait.h"

#include <ctime>
#include <mutex>

namespace {

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ticks = base_ticks + (now - base_ns) * rate, rebased whenever a seam changes it.
struct tick_clock {
    std::mutex guard;
    std::int64_t base_ns = monotonic_ns();
    ULONGLONG base_ticks = ULONGLONG(monotonic_ns() / 1'000'000);
    unsigned rate = 1;

    ULONGLONG now_locked(std::int64_t ns) const {
        // Whole elapsed milliseconds times the rate. Example: base_ticks 1000, 2'500'000 ns
        // elapsed and rate 4 give 1000 + 2 * 4 = 1008.
        return base_ticks + ULONGLONG((ns - base_ns) / 1'000'000) * rate;
    }
    void rebase(ULONGLONG ticks, std::int64_t ns) {
        base_ticks = ticks;
        base_ns = ns;
    }
};

tick_clock& tick_clock_instance() {
    static auto* instance = new tick_clock;
    return *instance;
}

unsigned current_rate() {
    auto& c = tick_clock_instance();
    std::lock_guard lock(c.guard);
    return c.rate;
}

} // namespace

ULONGLONG GetTickCount64() {
    auto& c = tick_clock_instance();
    std::lock_guard lock(c.guard);
    return c.now_locked(monotonic_ns());
}

DWORD GetTickCount() {
    return DWORD(GetTickCount64());
}

void Sleep(DWORD ms) {
    tvx::win32::wait_in_current_thread(std::int64_t(ms) * 1'000'000 / current_rate());
}

namespace tvx::win32 {

void set_tick_count(ULONGLONG ticks) {
    auto& c = tick_clock_instance();
    std::lock_guard lock(c.guard);
    c.rebase(ticks, monotonic_ns());
}

void advance_ticks(ULONGLONG ms) {
    auto& c = tick_clock_instance();
    std::lock_guard lock(c.guard);
    std::int64_t ns = monotonic_ns();
    c.rebase(c.now_locked(ns) + ms, ns);
}

void set_clock_rate(unsigned rate) {
    auto& c = tick_clock_instance();
    std::lock_guard lock(c.guard);
    std::int64_t ns = monotonic_ns();
    c.rebase(c.now_locked(ns), ns);
    // Rebased first, so time already passed counts at the old rate. A rate of 0 becomes 1, since
    // Sleep divides by it.
    c.rate = rate == 0 ? 1 : rate;
}

} // namespace tvx::win32
