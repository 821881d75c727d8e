#pragma once
// The engine's diagnostics: one line per event, naming the component that reports it ("thread_t",
// "framecap_t"). A line goes to standard error as "who: text" and a newline, written whole; lines from
// two threads never mix. Tests install a sink to see what was reported instead.
// Every call may be made from any thread.

#include <functional>
#include <string>

namespace tvx::core {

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

} // namespace tvx::core
