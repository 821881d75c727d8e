// Beep: the tone blocks for its length with or without a sound device, and the test seam takes it.

#include "platform/win32/beep.h"

#include "platform/win32/errors.h"
#include "platform/win32/ticks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(Beep, SinkTakesTheToneInsteadOfTheDevice) {
    std::vector<std::pair<DWORD, DWORD>> heard;
    // The sink records each tone in call order. Clearing it with an empty function restores the
    // real device.
    tvx::win32::set_beep_sink([&](DWORD freq, DWORD ms) { heard.emplace_back(freq, ms); });
    EXPECT_TRUE(Beep(5000, 100));
    EXPECT_TRUE(Beep(440, 2000));
    tvx::win32::set_beep_sink({});
    const std::vector<std::pair<DWORD, DWORD>> expected = {{5000, 100}, {440, 2000}};
    EXPECT_EQ(heard, expected);
}

TEST(Beep, ReturnsOnlyOnceTheToneHasHadItsLength) {
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(Beep(5000, 150));
    // GetTickCount64 must show at least the tone's 150 ms between call and return.
    EXPECT_GE(GetTickCount64() - start, 150u);
}

TEST(Beep, FrequencyOutOfRangeIsRefusedAtOnceWithoutTheSink) {
    int calls = 0;
    tvx::win32::set_beep_sink([&](DWORD, DWORD) { ++calls; });
    for (DWORD freq : {0u, 36u, 32768u}) {
        // Clearing the last error first shows that Beep itself set ERROR_INVALID_PARAMETER.
        SetLastError(0);
        EXPECT_FALSE(Beep(freq, 100)) << freq;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << freq;
    }
    // The accepted range is 37..32767 inclusive. A calls count of 2 shows that refused tones never
    // reach the sink.
    EXPECT_TRUE(Beep(37, 1));
    EXPECT_TRUE(Beep(32767, 1));
    tvx::win32::set_beep_sink({});
    EXPECT_EQ(calls, 2);
}

} // namespace
