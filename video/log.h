#pragma once
// The library's diagnostic log "Kolbrin.log": opened (emptied) when the library loads, closed
// when it unloads; when it cannot be opened the lines go to standard output. A message line is
//   "%02d:%02d.%02d |refs:%04d|" message ["... "] detail "\n"
// with the local hour, minute and second and the reference count of the filter set by
// set_log_refs_filter (0 while none); "... " only when both a message and a detail are given.
// Raw lines are written as they are, without the prefix. Every line is flushed. Text is
// code page 1251. Lines from two threads never mix within one line.

#include "platform/dshow/dshow.h"
#include "video/kolbrin_api.h"

namespace kolbrin {

// Detail of a successful call: a tab and "ok".
inline constexpr const char* detail_ok = "\tok";

KOLBRIN_API void log_message(const char* message, const char* detail = nullptr);
KOLBRIN_API void log_raw(const char* line);

// The filter whose reference count prefixes each line; not owned; null for none. Its owner
// clears it (only when it is still this filter) before releasing it; from then on no line
// touches it, whichever thread is logging.
void set_log_refs_filter(IBaseFilter* filter);
void clear_log_refs_filter(IBaseFilter* filter);

// Opens the log file for the library's lifetime; closes it.
void log_open(const char* path);
void log_close();

// Seams for tests: the clock of the line prefix (null restores the local time) and a new log
// file in place of the current one (emptied, like at load).
struct log_time {
    int hour, minute, second;
};
using log_clock_fn = log_time (*)();
KOLBRIN_API void set_log_clock(log_clock_fn clock);
KOLBRIN_API bool reopen_log(const char* path);

} // namespace kolbrin
