#pragma once
// Waiting in tests for something another thread (or the window system) does: a condition polled
// until it holds or a deadline passes, never a fixed sleep. A positive case takes the patient
// deadline a loaded machine under the sanitizers needs. A negative case ("nothing arrives") first
// waits for what proves the system had its chance (frames polled, cycles run), then checks once.

#include <chrono>
#include <thread>

namespace tvx::test {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds patient = 30s;

// True as soon as condition() holds; false when it still does not when `limit` has passed (it is
// asked once more at the end). The condition is asked every `interval`; one that pumps events
// can pass its own pause as the interval and 0ms here.
template <class Condition>
bool wait_for(Condition&& condition, std::chrono::milliseconds limit = patient,
              std::chrono::milliseconds interval = 1ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    return condition();
}

} // namespace tvx::test
