#include "video/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace kolbrin {
namespace {

// Made on first use, so that the library's load-time step can log before any other static
// object of the library exists, and destroyed after its unload-time step.
struct log_state {
    // The library logs from its load-time step, before the standard streams need exist: this
    // makes std::cout, where the lines go when the file cannot be opened.
    std::ios_base::Init streams;
    std::mutex mutex;
    std::ofstream file;
    std::ostream* out = &std::cout;
};

log_state& state() {
    static log_state s;
    return s;
}

// The filter's owner may release it on another thread while a line is written: the count is
// read under this lock, and an owner clears the filter under it before its last release.
std::mutex refs_mutex;
IBaseFilter* refs_filter = nullptr;
std::atomic<log_clock_fn> clock_fn{nullptr};

log_time local_time() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_hour, parts.tm_min, parts.tm_sec};
}

long current_refs() {
    std::lock_guard<std::mutex> guard(refs_mutex);
    if (!refs_filter) return 0;
    refs_filter->AddRef();
    return long(refs_filter->Release());
}

} // namespace

void set_log_refs_filter(IBaseFilter* filter) {
    std::lock_guard<std::mutex> guard(refs_mutex);
    refs_filter = filter;
}

void clear_log_refs_filter(IBaseFilter* filter) {
    std::lock_guard<std::mutex> guard(refs_mutex);
    if (refs_filter == filter) refs_filter = nullptr;
}

void set_log_clock(log_clock_fn clock) {
    clock_fn.store(clock);
}

void log_open(const char* path) {
    log_state& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.file.is_open()) s.file.close();
    s.file.clear();
    s.file.open(path, std::ios::out | std::ios::trunc);
    s.out = s.file.is_open() ? static_cast<std::ostream*>(&s.file) : &std::cout;
}

void log_close() {
    log_state& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.out = &std::cout;
    if (s.file.is_open()) s.file.close();
}

bool reopen_log(const char* path) {
    log_open(path);
    log_state& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.file.is_open();
}

void log_message(const char* message, const char* detail) {
    log_clock_fn clock = clock_fn.load();
    log_time t = clock ? clock() : local_time();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d.%02d |refs:%04ld|", t.hour, t.minute, t.second,
                  current_refs());
    log_state& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    *s.out << prefix;
    if (message) *s.out << message;
    if (message && detail) *s.out << "... ";
    if (detail) *s.out << detail;
    *s.out << '\n';
    s.out->flush();
}

void log_raw(const char* line) {
    log_state& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (line) *s.out << line;
    *s.out << '\n';
    s.out->flush();
}

} // namespace kolbrin
