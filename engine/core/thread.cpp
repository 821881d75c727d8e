#include "engine/core/thread.h"

#include "engine/core/report.h"
#include "platform/win32/ticks.h"

#include <exception>

thread_t::thread_t(bool suspend) {
    suspended = suspend ? 1 : 0;
    stop_deadline = 0;
    DWORD id = 0;
    handle = CreateThread(nullptr, 0, start_routine, this, suspend ? CREATE_SUSPENDED : 0, &id);
    thread_id = id;
}

thread_t::~thread_t() {
    stop();
}

void thread_t::run() {}

DWORD WINAPI thread_t::start_routine(LPVOID parameter) {
    // Nothing may escape into the thread entry; a forced end must pass through.
    try {
        static_cast<thread_t*>(parameter)->run();
    } catch (const tvx::win32::thread_terminated&) {
        throw;
    } catch (const char* text) {
        tvx::core::report("thread_t", "the thread body ended on an exception: %s", text);
    } catch (const std::exception& error) {
        tvx::core::report("thread_t", "the thread body ended on an exception: %s", error.what());
    } catch (...) {
        tvx::core::report("thread_t", "the thread body ended on an exception");
    }
    return 1;
}

void thread_t::request_stop() {
    if (!handle || stop_deadline != 0) return;
    ULONGLONG now = GetTickCount64();
    stop_requested_at = now;
    // The 32-bit deadline can wrap to 0, which would read as "keep running".
    auto deadline = std::uint32_t(now + stop_grace_ms);
    stop_deadline = deadline == 0 ? 1 : deadline;
    resume();
}

void thread_t::stop() {
    if (!handle) return;
    request_stop();
    DWORD code = 0;
    // Measured on the 64-bit clock: the 32-bit deadline cannot be compared across the wrap.
    while (GetTickCount64() < stop_requested_at + stop_grace_ms) {
        GetExitCodeThread(handle, &code);
        if (code == 1) break;
        Sleep(10);
    }
    if (code != 1) TerminateThread(handle, 1);
    CloseHandle(handle);
    handle = nullptr;
}

void thread_t::resume() {
    if (!handle || suspended != 1) return;
    ResumeThread(handle);
    suspended = 0;
}

void thread_t::suspend() {
    if (!handle || suspended != 0) return;
    suspended = 1;
    SuspendThread(handle);
}

void thread_t::set_priority(int priority) {
    if (handle) SetThreadPriority(handle, priority);
}
