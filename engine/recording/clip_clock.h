#pragma once
// The frame clock of one clip. Stream position k stands for the frame_period_ms slot that starts k
// periods after the clip's first frame, so the clip plays at 25 frames a second in the time of the
// recording. One frame goes to each slot: the recorder waits for the slot and takes the frame a fixed
// time into it. The first slot begins when the camera delivers a new frame, so that the camera's
// frames arrive near the slots' starts and each grab, taken halfway, sees one new frame. A frame
// taken after its slot has ended goes to the slot it was taken in; the slots between stay empty.
//
// Ticks are GetTickCount64 milliseconds. The clock is used by the recorder thread alone.

#include "platform/win32/types.h"

namespace tvx::recording {

inline constexpr ULONGLONG frame_period_ms = 40;
// The wait between two looks at the camera for a frame it has not delivered yet.
inline constexpr ULONGLONG camera_poll_ms = 4;
// How far into its slot a frame is taken, until a late camera frame moves it.
inline constexpr ULONGLONG grab_offset_ms = (frame_period_ms - camera_poll_ms) / 2;

class clip_clock {
public:
    // The clip's first frame is taken at `now`; the camera delivered it after `since` (`now` when
    // that is not known). The first slot begins halfway between the two.
    void start(ULONGLONG since, ULONGLONG now);
    // Back to no clip.
    void reset();
    bool started() const { return running; }

    // Stream positions used so far, frames and empty slots; 0 before the first frame is written.
    DWORD positions() const { return used; }
    // When the frame for the next position is to be taken.
    ULONGLONG next_grab() const;

    // A frame was taken at `now`: the slots that ended before it stay empty. Returns how many.
    DWORD skip_to(ULONGLONG now);
    // The frame taken went to the next position.
    void frame_written() { ++used; }

    // The camera had no new frame at `now`: true when the slot leaves time to look again after
    // camera_poll_ms.
    bool may_look_again(ULONGLONG now) const;
    // A new frame turned up at `now` on a second look: later frames are taken that much later in
    // their slots, clear of the camera's frame times.
    void frame_came_late(ULONGLONG now);

private:
    ULONGLONG slot_start(DWORD position) const { return first + position * frame_period_ms; }

    bool running = false;
    ULONGLONG first = 0;
    DWORD used = 0;
    ULONGLONG offset = grab_offset_ms;
};

} // namespace tvx::recording
