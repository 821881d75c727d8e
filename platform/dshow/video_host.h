#pragma once
// Where a video renderer's picture goes: the host of the window the graph's video window is
// owned by. The window layer installs a host that paints into its controls; without one the
// counting host takes the pictures and counts them (headless).

#include "platform/win32/types.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tvx::dshow {

struct VideoWindowState {
    HWND owner = nullptr; // the host control, null when none
    bool visible = false;
    LONG style = 0;
    RECT position = {0, 0, 0, 0}; // in the owner's client area
};

// One picture: 32-bit BGRX pixels (byte order B, G, R, unused), the top row first.
struct VideoFrameView {
    const BYTE* pixels;
    int width;
    int height;
    int stride; // bytes from one row to the next; negative when the rows lie bottom-up in memory
};

class VideoHost {
public:
    virtual ~VideoHost() = default;
    // On a streaming thread, for a visible window with an owner: the newest picture. Must not
    // block on the user interface: copy what is needed and return.
    virtual void present(const VideoWindowState& window, const VideoFrameView& frame) = 0;
    // On the thread that changed it (any thread): the window's owner, visibility, style or
    // position changed.
    virtual void window_changed(const VideoWindowState& window) = 0;
};

class CountingVideoHost : public VideoHost {
public:
    void present(const VideoWindowState& window, const VideoFrameView& frame) override;
    void window_changed(const VideoWindowState& window) override;

    long frames() const;
    VideoWindowState last_window() const;
    int last_width() const;
    int last_height() const;
    // Waits until frames() reaches count or the time is up; whether it did.
    bool wait_for_frames(long count, std::chrono::milliseconds timeout) const;
    void reset();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    long frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    VideoWindowState window_;
};

// Installs the host (null: the counting host again). A host handed out stays alive until the last
// streaming thread lets it go, also while the process exits.
void set_video_host(std::shared_ptr<VideoHost> host);
std::shared_ptr<VideoHost> video_host();
// The counting host used when no other is installed.
std::shared_ptr<CountingVideoHost> counting_video_host();

} // namespace tvx::dshow
