/*
 * Holds the installed video host behind a mutex and falls back to a headless counting host. The
 * counting host records each presented picture's size and window under its own mutex, and it wakes
 * threads blocked in wait_for_frames.
 */
#include "platform/dshow/video_host.h"

namespace tvx::dshow {

void CountingVideoHost::present(const VideoWindowState& window, const VideoFrameView& frame) {
    {
        std::lock_guard lock(mutex_);
        ++frames_;
        width_ = frame.width;
        height_ = frame.height;
        window_ = window;
    }
    // Notified after the lock is released, so a woken waiter does not block on it straight away.
    changed_.notify_all();
}

void CountingVideoHost::window_changed(const VideoWindowState& window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

long CountingVideoHost::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

VideoWindowState CountingVideoHost::last_window() const {
    std::lock_guard lock(mutex_);
    return window_;
}

int CountingVideoHost::last_width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int CountingVideoHost::last_height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

bool CountingVideoHost::wait_for_frames(long count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_ >= count; });
}

// The last window is kept; only the count and the size go back to zero.
void CountingVideoHost::reset() {
    std::lock_guard lock(mutex_);
    frames_ = 0;
    width_ = height_ = 0;
}

namespace {

std::mutex host_mutex;
// Never destroyed: a streaming thread that still runs while the process exits keeps a live host.
auto* const installed = new std::shared_ptr<VideoHost>;

} // namespace

std::shared_ptr<CountingVideoHost> counting_video_host() {
    // Allocated and never freed, like installed, so the counting host outlives other statics
    // during exit; the local static's initialisation is thread-safe.
    static auto* const host = new std::shared_ptr<CountingVideoHost>(std::make_shared<CountingVideoHost>());
    return *host;
}

void set_video_host(std::shared_ptr<VideoHost> host) {
    std::lock_guard lock(host_mutex);
    *installed = std::move(host);
}

std::shared_ptr<VideoHost> video_host() {
    std::lock_guard lock(host_mutex);
    if (*installed) return *installed;
    return counting_video_host();
}

} // namespace tvx::dshow
