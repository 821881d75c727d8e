/*
 * Drives the tick clock through set_tick_count, advance_ticks and set_clock_rate, and checks
 * GetTickCount, GetTickCount64 and Sleep against it. The fixture resets the rate to 1 after each
 * test so a fast clock does not reach later tests.
 */
#include "platform/win32/ticks.h"

#include <gtest/gtest.h>

namespace tvx::win32 {
namespace {

class Ticks : public ::testing::Test {
protected:
    void TearDown() override { set_clock_rate(1); }
};

TEST_F(Ticks, The32BitCountWrapsWhileThe64BitCountGoesOn) {
    // Starting 50 below the 32-bit limit, 100 ticks carry the 32-bit count past zero to about 49,
    // while the 64-bit count passes 0x100000000.
    set_tick_count(0xFFFFFFFFull - 50);
    ULONGLONG start = GetTickCount64();
    advance_ticks(100);
    EXPECT_LT(GetTickCount(), 1000u) << "wrapped past zero";
    EXPECT_GE(GetTickCount64(), start + 100);
    EXPECT_GE(GetTickCount64(), 0x100000000ull);
}

TEST_F(Ticks, SleepWaitsAtLeastItsTicksAlsoOnAFastClock) {
    for (unsigned rate : {1u, 1000u}) {
        set_clock_rate(rate);
        ULONGLONG before = GetTickCount64();
        // On the fast clock, Sleep(5000) must still span at least 5000 ticks of GetTickCount64.
        Sleep(rate == 1 ? 20 : 5000);
        EXPECT_GE(GetTickCount64() - before, rate == 1 ? 20u : 5000u) << "rate " << rate;
    }
}

TEST_F(Ticks, ChangingTheRateKeepsTheCountContinuous) {
    ULONGLONG before = GetTickCount64();
    set_clock_rate(100);
    ULONGLONG after = GetTickCount64();
    EXPECT_GE(after, before);
    // The rate change must not make the count jump: after is at or just past before.
    EXPECT_LT(after - before, 1000u);
}

} // namespace
} // namespace tvx::win32
