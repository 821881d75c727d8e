#pragma once
// What a disc burn shows its operator, through seams that the window layer fills: where to write a
// disc image when there is no optical drive, and a modal progress window while the burn runs on its
// own thread. Without windows installed no image file is chosen (so without a drive nothing is
// burned, as a box nobody sees is not agreed to) and the burn runs without a window.

#include "platform/win32/types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tvx::shell {

// One burn under way: written by the burn's thread, read and cancelled from the window thread.
class burn_progress {
public:
    // What is being done now (UTF-8) and how far that step is, 0 to 1.
    std::string step() const;
    double fraction() const { return fraction_.load(); }
    bool finished() const { return finished_.load(); }
    // Asks the burn to stop as soon as it can; it still ends through finished().
    void cancel() { cancel_.store(true); }
    bool cancel_requested() const { return cancel_.load(); }
    // Blocks until finished().
    void wait() const;

    // For the burn.
    void begin_step(std::string text);
    void set_fraction(double done);
    void finish();

private:
    mutable std::mutex lock_;
    mutable std::condition_variable finished_signal_;
    std::string step_;
    std::atomic<double> fraction_{0.0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
};

struct burn_windows {
    // Asks where to write the disc image; its file-system path, or nothing when the operator declines.
    std::function<std::optional<std::string>(HWND owner)> choose_image_file;
    // Shows the progress modally and returns once it is finished (the burn runs meanwhile).
    std::function<void(HWND owner, burn_progress& progress)> show_progress;
};

// Installs windows (an empty member keeps the default behaviour) and returns the previous ones.
burn_windows set_burn_windows(burn_windows windows);
burn_windows current_burn_windows();

} // namespace tvx::shell
