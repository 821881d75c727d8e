/*
 * Converts between SYSTEMTIME fields and a FILETIME tick count. It counts days from 1970-01-01 in
 * a proleptic Gregorian calendar, shifts them by the days since 1601, and adds the time of day in
 * 100-nanosecond ticks. Only GetLocalTime reads the clock and the time zone, through clock_gettime
 * and localtime_r. The other functions do arithmetic on the 64-bit value that is split across the
 * two DWORD halves.
 */
#include "platform/win32/localtime.h"

#include "platform/win32/errors.h"

#include <ctime>

namespace {

constexpr ULONGLONG ticks_per_ms = 10'000;
// One day is 86,400,000 ms times 10,000, which gives 864,000,000,000 ticks.
constexpr ULONGLONG ticks_per_day = 86'400'000ULL * ticks_per_ms;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t days_1601_to_1970 = 134'774;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year. The trace for 1970-01-01 is y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468=0.
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// This inverts days_from_civil. The trace for z=0 is z=719468, era=4, doe=135080, yoe=369,
// doy=306, mp=10, which gives d=1, m=1, and y becomes 1969+1=1970.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = unsigned(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = std::int64_t(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool leap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(unsigned y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

} // namespace

void GetLocalTime(LPSYSTEMTIME time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    time->wYear = WORD(local.tm_year + 1900);
    time->wMonth = WORD(local.tm_mon + 1);
    time->wDayOfWeek = WORD(local.tm_wday);
    time->wDay = WORD(local.tm_mday);
    time->wHour = WORD(local.tm_hour);
    time->wMinute = WORD(local.tm_min);
    // A leap second shows as the last second of its minute.
    time->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Nanoseconds divided by 1,000,000 always give 0 to 999.
    time->wMilliseconds = WORD(now.tv_nsec / 1'000'000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME file_time) {
    const SYSTEMTIME& t = *time;
    bool valid = t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
                 t.wDay <= days_in_month(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
                 t.wSecond < 60 && t.wMilliseconds < 1000;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The days since 1970 are shifted to days since 1601. For example, 1601-01-02 12:00:00.000
    // gives days=1 and ms=43,200,000, so value=864,000,000,000+432,000,000,000=1,296,000,000,000.
    auto days = ULONGLONG(days_from_civil(t.wYear, t.wMonth, t.wDay) + days_1601_to_1970);
    ULONGLONG ms = ((ULONGLONG(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    ULONGLONG value = days * ticks_per_day + ms * ticks_per_ms;
    file_time->dwLowDateTime = DWORD(value);
    file_time->dwHighDateTime = DWORD(value >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME time) {
    ULONGLONG value = ULONGLONG(file_time->dwHighDateTime) << 32 | file_time->dwLowDateTime;
    if (value >> 63) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The quotient counts days since 1601. The remainder divided by 10,000 gives the milliseconds
    // within the day, and any ticks smaller than a millisecond are dropped.
    auto days = std::int64_t(value / ticks_per_day);
    ULONGLONG ms = (value % ticks_per_day) / ticks_per_ms;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(days - days_1601_to_1970, year, month, day);
    time->wYear = WORD(year);
    time->wMonth = WORD(month);
    time->wDay = WORD(day);
    // For 1970-01-01 days=134774, and (134774+1)%7=4 gives Thursday, since 0 is Sunday.
    time->wDayOfWeek = WORD((days + 1) % 7); // 1601-01-01 was a Monday
    time->wHour = WORD(ms / 3'600'000);
    time->wMinute = WORD(ms / 60'000 % 60);
    time->wSecond = WORD(ms / 1000 % 60);
    time->wMilliseconds = WORD(ms % 1000);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    ULONGLONG a = ULONGLONG(first->dwHighDateTime) << 32 | first->dwLowDateTime;
    ULONGLONG b = ULONGLONG(second->dwHighDateTime) << 32 | second->dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}
