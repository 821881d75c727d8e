/*
 * The watch thread, made held by the constructor. start() stores the test and resumes the thread.
 * run() then calls the test once each period while stop_deadline stays 0, and the destructor calls
 * stop().
 */
#include "console/over_limit_watch.h"

#include "engine/core/report.h"
#include "platform/win32/ticks.h"

#include <exception>
#include <optional>
#include <string>

over_limit_watch::over_limit_watch() : thread_t(true) {
    set_name("over-limit");
}

over_limit_watch::~over_limit_watch() {
    stop();
}

void over_limit_watch::start(std::function<void()> test) {
    test_ = std::move(test);
    resume();
}

void over_limit_watch::run() {
    bool failing = false;
    while (stop_deadline.load() == 0) {
        const ULONGLONG due = GetTickCount64() + period_ms;
        // A copy: an exception's own text goes with the exception at the end of its handler.
        std::optional<std::string> failure;
        try {
            if (test_) test_();
        } catch (const char* text) {
            failure = text ? text : "";
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown exception";
        }
        // Only the first failure of a run is reported; a passing cycle clears `failing`, so the
        // next failure is reported again.
        if (failure && !failing) tvx::core::report("over-limit test", "%s", failure->c_str());
        failing = failure.has_value();
        const ULONGLONG now = GetTickCount64();
        // The sleep counts from the cycle's start: a test that takes 4 ms leaves a 6 ms sleep, and
        // one that overruns the period sleeps 0.
        Sleep(now < due ? DWORD(due - now) : 0);
    }
}
