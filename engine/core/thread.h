#pragma once
// Base of the worker threads. A subclass whose body needs its own fields asks for a suspended
// thread and calls resume() as the last step of its constructor; its destructor calls stop() first.
// The body (run) loops until stop_deadline is not 0, testing it at least once per cycle.
//
// suspend() holds the thread at its next Sleep until resume(); a running body cannot be held where
// it stands. stop() asks the body to end and gives it 5000 ms from the first request; a body still
// running then is ended at its next Sleep (see platform/win32/threads.h) and given
// forced_end_wait_ms more. A body that has not ended by then never sleeps: stop() reports it by
// name (engine/core/report.h) and returns, leaving it running, rather than hang its caller. Only
// such a body can outlive its object.

#include "platform/win32/threads.h"

#include <atomic>
#include <cstdint>
#include <string>

class thread_t {
public:
    static constexpr DWORD stop_grace_ms = 5000;
    static constexpr DWORD forced_end_wait_ms = 1000;

    explicit thread_t(bool suspended);
    ~thread_t();
    thread_t(const thread_t&) = delete;
    thread_t& operator=(const thread_t&) = delete;

    // The thread body; empty in the base.
    virtual void run();

    // The operating-system entry point: runs the body and returns 1. An exception that escapes the
    // body ends the thread the same way, after a report line (engine/core/report.h).
    static DWORD WINAPI start_routine(LPVOID parameter);

    // Sets the stop deadline (once) and resumes a thread still held suspended.
    void request_stop();
    // Requests a stop, waits out the grace period, forces the end if needed, closes the handle.
    // Returns within stop_grace_ms + forced_end_wait_ms of the first request.
    void stop();
    void resume();
    void suspend();
    void set_priority(int priority);
    // Names the thread for top -H, perf and a crash report (at most 15 characters are kept).
    void set_name(const char* name);

    HANDLE handle = nullptr;     // null when no thread exists
    std::uint32_t thread_id = 0; // the system's identifier
    // 0 while the thread is to keep running; else the tick at which the grace period ends (never 0).
    std::atomic<std::uint32_t> stop_deadline{0};
    std::atomic<std::uint8_t> suspended{0}; // 1 while this object holds the thread suspended

private:
    // The exit code once the thread has ended, STILL_ACTIVE if it is still running at `until`.
    DWORD wait_for_end(ULONGLONG until) const;
    // The class of the body and the thread's identifier, for reports.
    std::string name() const;

    std::atomic<ULONGLONG> stop_requested_at{0}; // GetTickCount64 at the first request
};
