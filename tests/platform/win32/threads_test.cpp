/*
 * Exercises the tvx::win32 thread calls through their Win32 signatures. Threads are created
 * suspended or running, released by ResumeThread and ended by TerminateThread, and the tests
 * observe them through exit codes, atomic flags the bodies set and names they read back. Where a
 * thread finishes on its own, the test polls with wait_for until GetExitCodeThread reports the
 * body's code, rather than joining. Critical sections are checked for reentrancy and exclusion
 * across threads.
 */
#include "platform/win32/errors.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/ticks.h"
#include "tests/thread_names.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tvx::win32 {
namespace {

using tvx::test::wait_for;

// Its routine counts its runs and exits with 7, so a thread that never ran (runs 0) can be told
// from one that finished (code 7).
struct counter_body {
    std::atomic<int> runs{0};
    static DWORD WINAPI routine(LPVOID self) {
        ++static_cast<counter_body*>(self)->runs;
        return 7;
    }
};

// CREATE_SUSPENDED leaves the count at 1. SuspendThread returns the previous count, 1, and raises
// it to 2. ResumeThread returns 2 and lowers it to 1, so the body must still not run. Only the
// second ResumeThread, returning 1, brings it to 0.
TEST(Threads, ASuspendedThreadStartsOnlyWhenItsCountReachesZero) {
    counter_body body;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, counter_body::routine, &body, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(SuspendThread(thread), 1u) << "still at the gate: the count rises";
    EXPECT_EQ(ResumeThread(thread), 2u);
    // The 20 ms pause gives a wrongly released thread time to run before runs is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(body.runs, 0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));

    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_TRUE(wait_for([&] { return GetExitCodeThread(thread, &code) && code == 7; }));
    EXPECT_EQ(body.runs, 1);
    // After the routine has returned, ResumeThread reports a previous count of 0 and SuspendThread
    // fails with ERROR_NOT_SUPPORTED.
    EXPECT_EQ(ResumeThread(thread), 0u) << "resuming a running thread changes nothing";
    EXPECT_EQ(SuspendThread(thread), DWORD(-1)) << "an ended thread cannot be held";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(CloseHandle(thread));
}

// started is set once the routine holds the lock, and unwound by the marker's destructor. finished
// is set only if the endless loop were left.
struct sleeper {
    std::atomic<bool> started{false};
    std::atomic<bool> unwound{false};
    std::atomic<bool> finished{false};
    CRITICAL_SECTION* lock = nullptr;

    // It is built before the guard, so during unwinding the guard leaves the lock first and the
    // marker sets unwound after it.
    struct unwind_marker {
        sleeper* owner;
        ~unwind_marker() { owner->unwound = true; }
    };
    struct lock_guard {
        CRITICAL_SECTION* lock;
        // With a null lock the guard does nothing, so the routine also runs without a critical
        // section.
        explicit lock_guard(CRITICAL_SECTION* l) : lock(l) {
            if (lock) EnterCriticalSection(lock);
        }
        ~lock_guard() {
            if (lock) LeaveCriticalSection(lock);
        }
    };

    static DWORD WINAPI routine(LPVOID self) {
        auto* s = static_cast<sleeper*>(self);
        unwind_marker marker{s};
        lock_guard guard(s->lock);
        s->started = true;
        // Only TerminateThread ends this loop, and the test expects finished to stay false.
        for (;;)
            Sleep(5);
        s->finished = true;
        return 0;
    }
};

TEST(Threads, TerminateEndsASleepingThreadByUnwindingItsStack) {
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    sleeper body;
    body.lock = &lock;
    HANDLE thread = CreateThread(nullptr, 0, sleeper::routine, &body, 0, nullptr);
    // Waiting for started makes sure the guard has entered the lock before termination. That way
    // the later EnterCriticalSection shows the lock was left during unwinding.
    ASSERT_TRUE(wait_for([&] { return body.started.load(); }));

    ASSERT_TRUE(TerminateThread(thread, 1));
    DWORD code = 0;
    // The code is polled until it leaves STILL_ACTIVE, in case termination completes after
    // TerminateThread returns.
    ASSERT_TRUE(wait_for([&] { return GetExitCodeThread(thread, &code) && code != DWORD(STILL_ACTIVE); }));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(body.unwound) << "the stack was unwound before the thread ended";
    EXPECT_FALSE(body.finished);

    // The guard left the lock while unwinding: another thread can take it.
    std::atomic<bool> taken{false};
    // Had the lock stayed held, this thread would block and join would never return.
    std::thread other([&] {
        EnterCriticalSection(&lock);
        taken = true;
        LeaveCriticalSection(&lock);
    });
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(CloseHandle(thread));
    DeleteCriticalSection(&lock);
}

// Terminating a thread that never left CREATE_SUSPENDED gives exit code 3, and its routine never
// runs.
TEST(Threads, TerminateEndsAThreadStillHeldAtItsGate) {
    counter_body body;
    HANDLE thread = CreateThread(nullptr, 0, counter_body::routine, &body, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(TerminateThread(thread, 3));
    DWORD code = 0;
    EXPECT_TRUE(wait_for([&] { return GetExitCodeThread(thread, &code) && code == 3u; }));
    EXPECT_EQ(body.runs, 0);
    CloseHandle(thread);
}

// The lambda captures nothing, so it converts to a thread routine. It reaches the test's flags
// through function statics, and done is reset because statics outlive one run.
TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish) {
    std::atomic<bool> release{false};
    static std::atomic<bool>* flag;
    static std::atomic<bool> done;
    flag = &release;
    done = false;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            while (!*flag)
                Sleep(1);
            done = true;
            return 0;
        },
        nullptr, 0, nullptr);
    // The handle is closed while the thread still spins; it must go on to see release and set
    // done.
    ASSERT_TRUE(CloseHandle(thread));
    release = true;
    EXPECT_TRUE(wait_for([] { return done.load(); }));
}

TEST(Threads, PriorityIsBestEffortForKnownValuesOnly) {
    counter_body body;
    HANDLE thread = CreateThread(nullptr, 0, counter_body::routine, &body, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL)) << "not applied without the right";
    // 5 is not one of the named priority levels, so the call fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetThreadPriority(thread, 5));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ResumeThread(thread);
    DWORD code = 0;
    EXPECT_TRUE(wait_for([&] { return GetExitCodeThread(thread, &code) && code == 7; }));
    CloseHandle(thread);
}

// It signals started, then spins until release and exits with 1, so its name can be checked while
// it runs.
struct held_body {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    static DWORD WINAPI routine(LPVOID self) {
        auto* body = static_cast<held_body*>(self);
        body->started = true;
        while (!body->release)
            Sleep(1);
        return 1;
    }
};

TEST(Threads, ADescriptionNamesTheThreadAtItsGateAndWhileItRuns) {
    held_body body;
    HANDLE thread = CreateThread(nullptr, 0, held_body::routine, &body, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Set while the thread is still suspended; thread_named sees it once the thread runs.
    EXPECT_TRUE(SetThreadDescription(thread, u"gate-name"));
    ResumeThread(thread);
    EXPECT_TRUE(wait_for([&] { return body.started.load(); }));
    EXPECT_TRUE(test::thread_named("gate-name"));
    // The system keeps 15 characters; the name ends at the first character outside printable ASCII.
    EXPECT_TRUE(SetThreadDescription(thread, u"a-name-longer-than-fifteen"));
    EXPECT_TRUE(test::thread_named("a-name-longer-t"));
    EXPECT_TRUE(SetThreadDescription(thread, u"photo\u0436tail"));
    EXPECT_TRUE(test::thread_named("photo"));
    // A null description fails with ERROR_INVALID_PARAMETER rather than clearing the name.
    EXPECT_FALSE(SetThreadDescription(thread, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    body.release = true;
    EXPECT_TRUE(wait_for([&] {
        DWORD code = 0;
        return GetExitCodeThread(thread, &code) && code == 1;
    }));
    CloseHandle(thread);
    // Once CloseHandle has run, the handle value is refused.
    EXPECT_FALSE(SetThreadDescription(thread, u"gone")) << "a closed handle";
}

TEST(Threads, AThreadStartedElsewhereNamesItself) {
    std::thread other([] {
        name_this_thread("usb-watch");
        // The check runs inside the thread, while a thread with that name still exists.
        EXPECT_TRUE(test::thread_named("usb-watch"));
    });
    other.join();
}

// The owner enters twice. One Leave keeps the section held, so the other thread stays out until
// the second Leave.
TEST(CriticalSections, AreReentrantAndExcludeOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        LeaveCriticalSection(&section);
    });
    LeaveCriticalSection(&section);
    // The 20 ms pause gives the other thread time to enter if one Leave had released the section.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered) << "still held once";
    LeaveCriticalSection(&section);
    other.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&section);
}

} // namespace
} // namespace tvx::win32
