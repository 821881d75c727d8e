/*
 * Maps GetTickCount64 times onto stream slots. start fixes where the first slot begins, skip_to
 * and frame_written advance the count of used positions, and next_grab, may_look_again and
 * frame_came_late read or move the grab time within the current slot.
 */
#include "engine/recording/clip_clock.h"

#include <algorithm>

namespace tvx::recording {

void clip_clock::start(ULONGLONG since, ULONGLONG now) {
    running = true;
    // The frame taken at `now` must lie in the first slot, however long ago `since` was.
    const ULONGLONG earliest = now > frame_period_ms ? now - (frame_period_ms - 1) : 0;
    // Traced: since 1000 and now 1100 give a midpoint of 1050, but earliest is 1061, so first is
    // 1061 and now lies 39 ms into slot 0.
    first = std::max(since + (now - std::min(since, now)) / 2, earliest);
    used = 0;
    offset = grab_offset_ms;
}

void clip_clock::reset() {
    *this = clip_clock();
}

ULONGLONG clip_clock::next_grab() const {
    return slot_start(used) + offset;
}

DWORD clip_clock::skip_to(ULONGLONG now) {
    const ULONGLONG slot = now > first ? (now - first) / frame_period_ms : 0;
    if (slot <= used) return 0;
    const DWORD ended = DWORD(slot - used);
    used += ended;
    return ended;
}

bool clip_clock::may_look_again(ULONGLONG now) const {
    return now + camera_poll_ms < slot_start(used + 1);
}

void clip_clock::frame_came_late(ULONGLONG now) {
    const ULONGLONG into_slot = now > slot_start(used) ? now - slot_start(used) : 0;
    offset = std::min(into_slot + grab_offset_ms, frame_period_ms - camera_poll_ms);
}

} // namespace tvx::recording
