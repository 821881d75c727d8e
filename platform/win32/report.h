#pragma once
// The system's diagnostics, one seam for every layer: one line per event, naming the component that
// reports it ("thread_t", "registry", "v4l2"). A line goes to standard error as "who: text" and a
// newline, written whole; lines from two threads never mix. A sink installed in its place sees the
// lines instead (tests read them there; the capture library keeps the registry's lines in its log).
// Every call may be made from any thread.

#include <functional>
#include <string>

namespace tvx::win32 {

struct report_line {
    std::string who;  // the component, as passed to report()
    std::string text; // the formatted text, without a newline
};

// The text follows printf's conventions. A report never throws: a line that cannot be formatted
// is passed on as the format itself.
void report(const char* who, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

// Where lines go instead of standard error (empty: standard error again). Returns the sink it
// replaces. The sink is called under the reporting lock, so it must not report itself.
using report_sink = std::function<void(const report_line& line)>;
report_sink set_report_sink(report_sink sink);

// What a report does without a sink, for a sink that keeps some lines and passes the others on.
void write_report_to_standard_error(const report_line& line);

} // namespace tvx::win32
