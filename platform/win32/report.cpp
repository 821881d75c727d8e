#include "platform/win32/report.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace tvx::win32 {

namespace {

struct reporting {
    std::mutex lock;
    report_sink sink;
};

reporting& state() {
    static reporting* r = new reporting; // reports from threads still running at exit find it alive
    return *r;
}

std::string format_text(const char* format, std::va_list arguments) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return format;
    std::string text(std::size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(std::size_t(length));
    return text;
}

} // namespace

void report(const char* who, const char* format, ...) noexcept {
    try {
        report_line line{who ? who : "", {}};
        std::va_list arguments;
        va_start(arguments, format);
        try {
            line.text = format_text(format, arguments);
        } catch (...) {
            va_end(arguments);
            throw;
        }
        va_end(arguments);
        reporting& r = state();
        std::lock_guard guard(r.lock);
        if (r.sink)
            r.sink(line);
        else
            write_report_to_standard_error(line);
    } catch (...) {
        // Out of memory or a sink that threw: the line is lost, but its caller, often on an error
        // path already, goes on.
    }
}

void write_report_to_standard_error(const report_line& line) {
    std::fprintf(stderr, "%s: %s\n", line.who.c_str(), line.text.c_str());
}

report_sink set_report_sink(report_sink sink) {
    reporting& r = state();
    std::lock_guard guard(r.lock);
    return std::exchange(r.sink, std::move(sink));
}

} // namespace tvx::win32
