#pragma once
// Local wall-clock time and FILETIME conversions. A FILETIME counts 100-nanosecond intervals since
// 1601-01-01 00:00; the conversions are pure calendar arithmetic, no time zone is applied.

#include "platform/win32/types.h"

using LPSYSTEMTIME = SYSTEMTIME*;
using LPFILETIME = FILETIME*;

// The current local time, with the day of the week (0 = Sunday) and milliseconds.
void GetLocalTime(LPSYSTEMTIME time);

// FALSE (ERROR_INVALID_PARAMETER) for a field out of range or a year outside 1601..30827;
// wDayOfWeek is not looked at.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME file_time);

// FALSE (ERROR_INVALID_PARAMETER) for values at or above 2^63.
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME time);

// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);
