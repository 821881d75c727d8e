#pragma once
// Threads. A thread made with CREATE_SUSPENDED waits at a start gate until ResumeThread lifts it.
// A running thread cannot be stopped where it stands: a suspension (SuspendThread) or a forced end
// (TerminateThread) of a running thread takes hold at its next Sleep. There a suspended thread
// parks until ResumeThread brings its count back to 0, and an ending thread unwinds its stack with
// tvx::win32::thread_terminated, so scope guards release their locks. TerminateThread only asks,
// as on Windows: the thread has ended once GetExitCodeThread no longer reads STILL_ACTIVE. A thread
// that never sleeps again is neither held nor ended.
//
// Bodies that catch every exception (catch (...)) must rethrow tvx::win32::thread_terminated.

#include "platform/win32/handle.h"
#include "platform/win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

// Starts routine(parameter) on a new thread; null on failure. Flags: 0 or CREATE_SUSPENDED.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id);

// Lowers the suspend count by one; the thread starts when it reaches 0. Returns the count before
// the call, (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);

// Raises the suspend count and returns the count before the call; a running thread parks at its
// next Sleep while the count is above 0. A thread that has ended: (DWORD)-1 with ERROR_NOT_SUPPORTED.
DWORD SuspendThread(HANDLE thread);

// STILL_ACTIVE while the thread runs (or waits at its gate), then the routine's result, or the
// code given to TerminateThread.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Asks for the thread's end at its next sleep (see above), with this exit code; returns at once.
// A thread that returns by itself first keeps its own code.
BOOL TerminateThread(HANDLE thread, DWORD exit_code);

// Best effort: maps the THREAD_PRIORITY_* values onto the thread's nice value; raising it
// beyond what the process may do is silently not applied. Other values: ERROR_INVALID_PARAMETER.
BOOL SetThreadPriority(HANDLE thread, int priority);

// Names the thread for the system's tools (top -H, perf, a debugger, a crash report): the
// characters up to the first one outside printable ASCII, cut to 15. Applies to a thread that is
// running or still waits at its start gate. FALSE with ERROR_INVALID_PARAMETER without a thread or a
// name (unlike Windows, whose result is an HRESULT).
BOOL SetThreadDescription(HANDLE thread, LPCWSTR description);

namespace tvx::win32 {

// Thrown from Sleep in a thread that TerminateThread is ending; caught where the thread began.
struct thread_terminated {};

// Names the calling thread, as SetThreadDescription does; for threads started without CreateThread.
void name_this_thread(const char* name);

} // namespace tvx::win32
