/*
 * Keeps the installed burn windows behind a mutex and fills any empty member with a default on
 * each read; burn_progress lets the window thread wait until the burn's thread calls finish, which
 * wakes every waiter.
 */
#include "platform/shell/burn_interaction.h"

namespace tvx::shell {
namespace {

struct windows_slot {
    std::mutex guard;
    burn_windows windows;
};

windows_slot& slot() {
    // Allocated once and never freed, so it stays usable during static destruction.
    static auto* instance = new windows_slot;
    return *instance;
}

burn_windows with_defaults(burn_windows windows) {
    if (!windows.choose_image_file)
        windows.choose_image_file = [](HWND) { return std::optional<std::string>(); };
    if (!windows.show_progress)
        windows.show_progress = [](HWND, burn_progress& progress) { progress.wait(); };
    return windows;
}

} // namespace

std::string burn_progress::step() const {
    std::lock_guard guard(lock_);
    return step_;
}

void burn_progress::wait() const {
    std::unique_lock guard(lock_);
    // The predicate covers spurious wakeups and a finish that came before the wait began.
    finished_signal_.wait(guard, [this] { return finished_.load(); });
}

void burn_progress::begin_step(std::string text) {
    std::lock_guard guard(lock_);
    step_ = std::move(text);
    fraction_.store(0.0);
}

void burn_progress::set_fraction(double done) {
    // Out-of-range values are clamped: -0.2 stores 0 and 1.5 stores 1.
    fraction_.store(done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done);
}

void burn_progress::finish() {
    {
        std::lock_guard guard(lock_);
        // finished_ is set under the lock so a waiter cannot test it and then miss the notify.
        finished_.store(true);
    }
    finished_signal_.notify_all();
}

burn_windows set_burn_windows(burn_windows windows) {
    auto& s = slot();
    std::lock_guard guard(s.guard);
    // The swap leaves the previous windows in the argument, which is what is returned.
    std::swap(s.windows, windows);
    return windows;
}

burn_windows current_burn_windows() {
    auto& s = slot();
    std::lock_guard guard(s.guard);
    return with_defaults(s.windows);
}

} // namespace tvx::shell
