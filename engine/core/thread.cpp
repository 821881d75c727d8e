/*
 * Wraps a Win32 thread whose entry calls the virtual run() of this object; the thread can be
 * created suspended. Stopping works by deadline: request_stop stores a nonzero 32-bit deadline in
 * stop_deadline and resumes a suspended thread. stop then polls the exit code for the grace
 * period, terminates the thread when it has not ended with code 1, and closes the handle.
 */
#include "engine/core/thread.h"

#include "engine/core/report.h"
#include "platform/win32/ticks.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>
#include <typeinfo>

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
    // Exit code 1 is what stop takes as a normal end, whether run returned or threw.
    return 1;
}

void thread_t::request_stop() {
    // A second request keeps the first deadline and its start time.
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
    // Measured on the 64-bit clock: the 32-bit deadline cannot be compared across the wrap.
    DWORD code = wait_for_end(stop_requested_at + stop_grace_ms);
    // Any code other than 1, STILL_ACTIVE included, leads to TerminateThread.
    if (code != 1) {
        TerminateThread(handle, 1);
        // The forced end gets its own wait of forced_end_wait_ms, counted from now.
        code = wait_for_end(GetTickCount64() + forced_end_wait_ms);
    }
    // Only a thread still running after both waits is reported, and its handle is closed all the
    // same.
    if (code == STILL_ACTIVE)
        tvx::core::report("thread_t",
                          "the thread %s did not end %u ms after its stop request and is left running",
                          name().c_str(), unsigned(GetTickCount64() - stop_requested_at));
    CloseHandle(handle);
    handle = nullptr;
}

DWORD thread_t::wait_for_end(ULONGLONG until) const {
    DWORD code = STILL_ACTIVE;
    // Polls every 10 ms. A failed GetExitCodeThread also ends the wait and returns the code as it
    // last stood.
    while (GetExitCodeThread(handle, &code) && code == STILL_ACTIVE && GetTickCount64() < until)
        Sleep(10);
    return code;
}

std::string thread_t::name() const {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    // When demangling fails, the raw type name is used instead.
    std::string text = status == 0 && readable ? readable : typeid(*this).name();
    std::free(readable);
    return text + " (id " + std::to_string(thread_id) + ")";
}

void thread_t::resume() {
    if (!handle || suspended != 1) return;
    ResumeThread(handle);
    // suspended tracks only the calls made here, so each of resume and suspend acts once, however
    // often it is called.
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

void thread_t::set_name(const char* name) {
    if (!handle || !name) return;
    std::u16string wide;
    for (const char* c = name; *c; ++c)
        wide.push_back(char16_t(static_cast<unsigned char>(*c)));
    SetThreadDescription(handle, reinterpret_cast<LPCWSTR>(wide.c_str()));
}
