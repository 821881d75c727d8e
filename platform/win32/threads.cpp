/*
 * Win32 threads over POSIX threads. CreateThread builds a thread_state that the handle's
 * thread_object and thread_entry on the new thread each hold by shared_ptr, so the state lasts
 * until both are done with it. Suspensions and forced ends only change fields under the state's
 * mutex and notify its condition variable. The thread acts on them at its start gate, or in
 * wait_in_current_thread, which finds its state through current_thread. Exit code, kernel id and
 * nice value are atomics that the other calls read without the mutex.
 */
#include "platform/win32/threads.h"

#include "platform/win32/errors.h"
#include "platform/win32/thread_wait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using tvx::win32::kernel_object;
using tvx::win32::thread_terminated;

struct thread_state {
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;

    std::mutex mutex;
    std::condition_variable wake;
    // Set to 1 by CREATE_SUSPENDED. SuspendThread adds one and ResumeThread removes one, never
    // going below 0; the thread runs on only while the count is 0.
    DWORD suspend_count = 0;  // guarded by mutex
    bool started = false;     // guarded by mutex: the routine has been entered
    bool terminating = false; // guarded by mutex: TerminateThread asked for the end
    std::atomic<DWORD> terminate_code{0};

    std::atomic<DWORD> exit_code{STILL_ACTIVE};
    // True only when the routine returned by itself. A thread that unwound leaves it false, so
    // release detaches that thread rather than joining it.
    std::atomic<bool> returned{false};
    std::atomic<pid_t> os_thread{0};
    std::atomic<int> nice{0};
    std::atomic<bool> nice_set{false};

    std::mutex name_guard;
    std::string name; // guarded by name_guard

    pthread_t thread{};
    std::mutex join_guard;
    bool joined = false; // guarded by join_guard: joined or detached

    // SetThreadPriority and thread_entry each call this after storing their own part (nice, or
    // os_thread), so whichever runs second sees both and applies the value. A failing setpriority
    // is ignored.
    void apply_priority() {
        pid_t os = os_thread.load();
        if (os != 0 && nice_set.load()) setpriority(PRIO_PROCESS, id_t(os), nice.load());
    }

    // On the thread itself, so that the name holds from its first instruction on.
    void apply_name() {
        std::lock_guard lock(name_guard);
        if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
    }

    bool join_locked() {
        if (!joined && pthread_join(thread, nullptr) == 0) joined = true;
        return joined;
    }

    // A TerminateThread before the first resume throws here, so the routine never runs and the
    // exit code becomes the terminate code.
    void wait_at_gate() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return suspend_count == 0 || terminating; });
        if (terminating) throw thread_terminated{};
        started = true;
    }

    // A suspension or a forced end asked for while the thread runs takes hold here: the thread
    // parks until resumed, or unwinds.
    void sleep(std::int64_t ns) {
        // The deadline is fixed once, so time spent parked by a suspension counts toward the wait,
        // and a resume after the deadline returns at once. With ns of 0 the wait still acts on a
        // pending suspension or end.
        auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
        std::unique_lock lock(mutex);
        for (;;) {
            bool woken = wake.wait_until(lock, until, [this] { return terminating || suspend_count > 0; });
            if (terminating) throw thread_terminated{};
            if (!woken) return;
            wake.wait(lock, [this] { return suspend_count == 0 || terminating; });
        }
    }
};

thread_local thread_state* current_thread = nullptr;

class thread_object : public kernel_object {
public:
    explicit thread_object(std::shared_ptr<thread_state> s) : state(std::move(s)) {}
    ~thread_object() override { release(); }
    BOOL close() override {
        release();
        return TRUE;
    }

    std::shared_ptr<thread_state> state;

private:
    // The handle goes; the thread need not. An ended thread is joined, a running one detached.
    void release() {
        // join_guard and joined make a second release do nothing, such as one from close()
        // followed by one from the destructor.
        std::lock_guard lock(state->join_guard);
        if (state->joined) return;
        if (state->returned.load())
            state->join_locked();
        else if (pthread_detach(state->thread) == 0)
            state->joined = true;
    }
};

void* thread_entry(void* argument) {
    // CreateThread made this heap shared_ptr and deletes it only when pthread_create fails;
    // otherwise it is taken over and freed here, once.
    auto* handed = static_cast<std::shared_ptr<thread_state>*>(argument);
    std::shared_ptr<thread_state> state = std::move(*handed);
    delete handed;

    current_thread = state.get();
    // Stored before apply_priority and apply_name. A racing SetThreadPriority or
    // SetThreadDescription then either sees the id or leaves its value for these two calls to
    // apply.
    state->os_thread = gettid();
    state->apply_priority();
    state->apply_name();
    try {
        state->wait_at_gate();
        DWORD code = state->routine(state->parameter);
        state->exit_code = code;
        state->returned = true;
    } catch (const thread_terminated&) {
        state->exit_code = state->terminate_code.load();
    }
    current_thread = nullptr;
    return nullptr;
}

std::atomic<DWORD> next_thread_id{1000};

// The system keeps 15 characters of a thread's name; it is cut at the first one that is not
// printable ASCII.
template <class Char> std::string thread_name(const Char* text) {
    constexpr std::size_t longest = 15;
    std::string name;
    // The terminator stops the loop too, as 0 is below 0x20, and bytes from 0x80 up stop it
    // whether char is signed or not. Example: "background-loader" gives "background-load".
    for (const Char* c = text; *c >= 0x20 && *c < 0x7F && name.size() < longest; ++c)
        name.push_back(char(*c));
    return name;
}

// A higher Windows priority gives a lower nice value. Any other number, such as 3, sets known to
// false, which SetThreadPriority rejects.
int nice_for(int priority, bool& known) {
    known = true;
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_NORMAL:
        return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        known = false;
        return 0;
    }
}

} // namespace

namespace tvx::win32 {

void name_this_thread(const char* name) {
    if (name) pthread_setname_np(pthread_self(), thread_name(name).c_str());
}

// In a CreateThread thread every wait goes through sleep, including one of 0, so a pending
// suspension or end takes hold; a wait of 0 then also yields.
void wait_in_current_thread(std::int64_t ns) {
    if (thread_state* self = current_thread) {
        if (ns > 0) {
            self->sleep(ns);
            return;
        }
        self->sleep(0);
        sched_yield();
        return;
    }
    if (ns <= 0) {
        sched_yield();
        return;
    }
    timespec left{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    // nanosleep writes the time still left into left, so after a signal the wait resumes with the
    // remainder instead of starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace tvx::win32

// The security attributes are ignored and any flag other than CREATE_SUSPENDED is refused. A
// nonzero stack size below PTHREAD_STACK_MIN is raised to it, and 0 keeps the default.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id) {
    if (!routine || (flags & ~DWORD(CREATE_SUSPENDED)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<thread_state>();
    state->routine = routine;
    state->parameter = parameter;
    state->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size != 0)
        pthread_attr_setstacksize(
            &attributes, stack_size < SIZE_T(PTHREAD_STACK_MIN) ? SIZE_T(PTHREAD_STACK_MIN) : stack_size);
    auto* handed = new std::shared_ptr<thread_state>(state);
    int error = pthread_create(&state->thread, &attributes, thread_entry, handed);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete handed;
        SetLastError(tvx::win32::error_from_errno(error));
        return nullptr;
    }
    DWORD id = next_thread_id++;
    if (thread_id) *thread_id = id;
    return tvx::win32::register_handle(std::make_shared<thread_object>(std::move(state)));
}

DWORD ResumeThread(HANDLE thread) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return DWORD(-1);
    thread_state& state = *object->state;
    std::lock_guard lock(state.mutex);
    DWORD previous = state.suspend_count;
    // At 0 the count stays 0 and 0 is returned, and only reaching 0 wakes the thread. Example: a
    // count of 2 returns 2 and leaves 1, so the thread stays parked.
    if (state.suspend_count > 0 && --state.suspend_count == 0) state.wake.notify_all();
    return previous;
}

DWORD SuspendThread(HANDLE thread) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return DWORD(-1);
    thread_state& state = *object->state;
    std::lock_guard lock(state.mutex);
    if (state.exit_code.load() != STILL_ACTIVE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return DWORD(-1);
    }
    return state.suspend_count++;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return FALSE;
    if (!exit_code) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = object->state->exit_code.load();
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exit_code) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return FALSE;
    thread_state& state = *object->state;
    if (current_thread == &state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(state.mutex);
    // Only the first request sets the code. The notify wakes waiters at the gate and in sleep
    // alike.
    if (!state.terminating) state.terminate_code = exit_code;
    state.terminating = true;
    state.wake.notify_all();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return FALSE;
    bool known = false;
    int nice = nice_for(priority, known);
    if (!known) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    object->state->nice = nice;
    object->state->nice_set = true;
    object->state->apply_priority();
    return TRUE;
}

BOOL SetThreadDescription(HANDLE thread, LPCWSTR description) {
    auto object = tvx::win32::lookup_handle<thread_object>(thread);
    if (!object) return FALSE;
    if (!description) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = thread_name(description);
    thread_state& state = *object->state;
    {
        std::lock_guard lock(state.name_guard);
        // Stored before os_thread is read below, so a thread that starts meanwhile picks the name
        // up in apply_name.
        state.name = name;
    }
    // A thread that has begun takes the name through its own entry in /proc; one that has ended
    // has none left to take it.
    if (const pid_t os = state.os_thread.load(); os != 0 && !state.returned.load()) {
        std::ofstream comm("/proc/self/task/" + std::to_string(os) + "/comm");
        comm << name;
    }
    return TRUE;
}
