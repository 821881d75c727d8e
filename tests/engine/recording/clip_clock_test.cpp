// The clip's frame clock on its own: positions, the time of each grab and the slots left empty.

#include "engine/recording/clip_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tvx::recording::camera_poll_ms;
using tvx::recording::clip_clock;
using tvx::recording::frame_period_ms;
using tvx::recording::grab_offset_ms;

constexpr ULONGLONG start = 1'000'000;
constexpr ULONGLONG o = grab_offset_ms;

TEST(ClipClock, EachFrameGoesToTheSlotItWasTakenIn) {
    struct step {
        ULONGLONG taken_at; // after the start
        DWORD empty;        // slots left empty before the frame
        DWORD positions;    // after the frame
        ULONGLONG next_grab;
    };
    const std::vector<step> steps = {
        {0, 0, 1, 40 + o},
        {40 + o, 0, 2, 80 + o},
        // Taken late in its own slot: still that slot.
        {80 + 39, 0, 3, 120 + o},
        // Taken 10 ms after its slot ended: the slot stays empty, the frame takes the next one.
        {160 + 10, 1, 5, 200 + o},
        // Taken at the very start of a slot.
        {200, 0, 6, 240 + o},
        // Four whole slots went by.
        {240 + 4 * frame_period_ms + 1, 4, 11, 440 + o},
        // Taken before its slot began (the wait came back early): it goes to that slot all the same.
        {440 - 1, 0, 12, 480 + o},
    };
    clip_clock clock;
    EXPECT_FALSE(clock.started());
    clock.start(start, start);
    EXPECT_TRUE(clock.started());
    EXPECT_EQ(clock.positions(), 0u);
    for (const step& s : steps) {
        EXPECT_EQ(clock.skip_to(start + s.taken_at), s.empty) << "taken at " << s.taken_at;
        clock.frame_written();
        EXPECT_EQ(clock.positions(), s.positions) << "taken at " << s.taken_at;
        EXPECT_EQ(clock.next_grab(), start + s.next_grab) << "taken at " << s.taken_at;
    }
    clock.reset();
    EXPECT_FALSE(clock.started());
    EXPECT_EQ(clock.positions(), 0u);
}

TEST(ClipClock, FirstSlotBeginsHalfwayBetweenTheLastTwoLooksAtTheCamera) {
    struct {
        ULONGLONG since, now; // after the start
        ULONGLONG first_grab; // the next frame's, after the start
    } cases[] = {
        {0, 0, 40 + o},
        {0, 4, 2 + 40 + o},
        {10, 30, 20 + 40 + o},
        // Looks far apart: the first frame must still lie in the first slot.
        {0, 200, 200 - (frame_period_ms - 1) + 40 + o},
    };
    for (const auto& c : cases) {
        clip_clock clock;
        clock.start(start + c.since, start + c.now);
        EXPECT_EQ(clock.skip_to(start + c.now), 0u) << c.since << " " << c.now;
        clock.frame_written();
        EXPECT_EQ(clock.next_grab(), start + c.first_grab) << c.since << " " << c.now;
    }
}

TEST(ClipClock, ASecondLookAtTheCameraFitsOnlyWithinTheSlot) {
    clip_clock clock;
    clock.start(start, start);
    clock.frame_written(); // the next slot is [40, 80)
    struct {
        ULONGLONG at;
        bool again;
    } cases[] = {
        {40 + o, true}, {80 - camera_poll_ms - 1, true}, {80 - camera_poll_ms, false}, {79, false},
        {95, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock.may_look_again(start + c.at), c.again) << "at " << c.at;
}

TEST(ClipClock, ALateCameraFrameMovesLaterGrabsBehindIt) {
    struct {
        ULONGLONG found_into_slot;
        ULONGLONG offset_after;
    } cases[] = {
        {12, 12 + o},
        // Never so late that no second look would fit into the slot.
        {frame_period_ms - camera_poll_ms - 1, frame_period_ms - camera_poll_ms},
        {0, o},
    };
    for (const auto& c : cases) {
        clip_clock clock;
        clock.start(start, start);
        clock.frame_written();
        clock.frame_came_late(start + frame_period_ms + c.found_into_slot);
        clock.frame_written();
        EXPECT_EQ(clock.next_grab(), start + 2 * frame_period_ms + c.offset_after) << c.found_into_slot;
        clock.start(start, start);
        EXPECT_EQ(clock.next_grab(), start + o) << "a new clip takes its frames halfway again";
    }
}

} // namespace
