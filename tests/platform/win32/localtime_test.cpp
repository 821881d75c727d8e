/*
 * Checks conversion between SYSTEMTIME fields and FILETIME counts of 100-nanosecond units, the
 * unsigned ordering CompareFileTime gives, and GetLocalTime against the C library's localtime_r.
 */
#include "platform/win32/errors.h"
#include "platform/win32/localtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace tvx::win32 {
namespace {

// Puts the high half in the upper 32 bits and the low half below it, giving one unsigned 64-bit
// count.
ULONGLONG value_of(const FILETIME& t) {
    return ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

TEST(LocalTime, CalendarFieldsAndFileTimesConvertBothWays) {
    struct {
        SYSTEMTIME fields; // wDayOfWeek as the reverse conversion gives it
        ULONGLONG file_time;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116'444'736'000'000'000ULL},
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125'963'012'967'890'000ULL},
        {{2026, 12, 3, 16, 23, 59, 59, 999}, 134'419'391'999'990'000ULL},
        {{2100, 3, 1, 1, 0, 0, 0, 0}, 157'520'160'000'000'000ULL},
    };
    // memcmp compares the whole struct, so day of week and milliseconds must come back exactly;
    // for the 1970 case, 11644473600 seconds × 10^7 gives 116444736000000000.
    for (const auto& c : cases) {
        FILETIME t{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.fields, &t)) << c.fields.wYear;
        EXPECT_EQ(value_of(t), c.file_time) << c.fields.wYear;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&t, &back));
        EXPECT_EQ(std::memcmp(&back, &c.fields, sizeof back), 0)
            << c.fields.wYear << " day of week " << back.wDayOfWeek;
    }
}

TEST(LocalTime, FieldsOutOfRangeAreRefused) {
    // Each entry breaks one field: year 1600, a 29th of February in 2023, month 13, an April 31st,
    // day 0, hour 24, minute 60, second 60, milliseconds 1000.
    SYSTEMTIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const auto& t : bad) {
        FILETIME out{1, 2};
        EXPECT_FALSE(SystemTimeToFileTime(&t, &out)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // A high half with its top bit set lies beyond what FileTimeToSystemTime converts.
    FILETIME huge{0, 0x80000000u};
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &out));
}

TEST(LocalTime, CompareOrdersAsUnsigned64BitNumbers) {
    FILETIME low_high{0xFFFFFFFFu, 1}, high_low{0, 2}, top{0, 0x80000000u};
    // The high halves decide first, so low 0xFFFFFFFF with high 1 is below high 2, and high
    // 0x80000000 counts as large, not negative.
    EXPECT_EQ(CompareFileTime(&low_high, &high_low), -1);
    EXPECT_EQ(CompareFileTime(&high_low, &low_high), 1);
    EXPECT_EQ(CompareFileTime(&top, &high_low), 1);
    EXPECT_EQ(CompareFileTime(&top, &top), 0);
}

TEST(LocalTime, CurrentLocalTimeAgreesWithTheCLibrary) {
    SYSTEMTIME now{};
    std::time_t before = std::time(nullptr);
    GetLocalTime(&now);
    std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    // If the second changed between the two time() calls, before may not match the moment
    // GetLocalTime read, so the comparison is skipped.
    if (before != after) GTEST_SKIP() << "the second changed during the test";
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_EQ(now.wDay, local.tm_mday);
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
    EXPECT_EQ(now.wHour, local.tm_hour);
    EXPECT_EQ(now.wMinute, local.tm_min);
    EXPECT_LT(now.wMilliseconds, 1000);
}

} // namespace
} // namespace tvx::win32
