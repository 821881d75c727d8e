/*
 * Drives thread_t through worker bodies that cooperate, ignore the stop request, hold the global
 * lock, throw, or never sleep, and checks how stop, suspend and resume treat each. Each worker is
 * built held, through thread_t(true), and is resumed in its constructor unless told not to; its
 * destructor calls stop, so the object outlives its thread. A body writes into a trace owned by
 * the test, and an unwind_marker in run flags whenever run's frame is left. Tests that would wait
 * out the grace period speed up or shift the win32 tick clock, and the fixture puts the rate back
 * to 1 after each test.
 */
#include "engine/core/critsection.h"
#include "engine/core/holders.h"
#include "engine/core/thread.h"

#include "platform/win32/ticks.h"
#include "tests/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx::test::wait_for;

// What a body did, kept outside the worker so that it can be read after the worker is gone.
struct trace {
    // Counts loop passes, so a test can tell whether the body has started or is still moving.
    std::atomic<int> cycles{0};
    // Set only when run reaches its last line, that is, when the body left its switch by a break
    // and not by a forced end or an exception.
    std::atomic<bool> ended_by_itself{false};
    // Set by unwind_marker's destructor, so it is also true after an exception or a forced end
    // that unwinds the body.
    std::atomic<bool> unwound{false};
    std::atomic<bool> let_go{false}; // ends a body that never waits
};

// Its destructor runs whenever run's frame is left, normally or by unwinding, which is how a test
// sees that the body has really ended.
struct unwind_marker {
    trace* t;
    ~unwind_marker() { t->unwound = true; }
};

enum class body { cooperative, deaf, deaf_in_lock, throws, waits_for_permission, never_waits };

class worker final : public thread_t {
public:
    // thread_t(true) starts the thread held; passing resume_at_end as false lets a test look at a
    // thread that has never run its body.
    worker(trace& t, body b, bool resume_at_end = true) : thread_t(true), record(t), kind(b) {
        if (resume_at_end) resume();
    }
    // Stopping here, in the derived destructor, ends the thread while run's override and record
    // are still valid.
    ~worker() { stop(); }

    void run() override {
        unwind_marker marker{&record};
        switch (kind) {
        case body::cooperative:
            // stop_deadline stays 0 until a stop is requested, so the body checks it between its
            // sleeps.
            while (stop_deadline == 0) {
                ++record.cycles;
                Sleep(5);
            }
            break;
        // Never looks at stop_deadline, so only a forced end can finish it; the Sleep gives that
        // forced end a place to take hold.
        case body::deaf:
            for (;;) {
                ++record.cycles;
                Sleep(10);
            }
        // Same as deaf, but with cclock_t held for the whole loop, to show that a forced end still
        // lets go of the global lock.
        case body::deaf_in_lock: {
            cclock_t guard;
            for (;;) {
                ++record.cycles;
                Sleep(10);
            }
        }
        // The expected report shows that get on an empty ptr_t throws, so this case leaves run by
        // an exception and never reaches its break.
        case body::throws: {
            ++record.cycles;
            ptr_t<int> empty;
            (void)*empty.get();
            break;
        }
        // Never sleeps, so a forced end never takes hold; only let_go ends it.
        case body::never_waits:
            while (!record.let_go)
                ++record.cycles;
            break;
        // Goes on after a stop request until the test also sets permitted, so the test decides
        // when, inside the grace period, the body ends.
        case body::waits_for_permission:
            while (stop_deadline == 0 || !permitted) {
                ++record.cycles;
                Sleep(1);
            }
            break;
        }
        record.ended_by_itself = true;
    }

    // Public so that a test can grant the body its end from outside.
    std::atomic<bool> permitted{false};

private:
    trace& record;
    body kind;
};

class Thread : public ::testing::Test {
protected:
    // A clock sped up by one test would otherwise shorten the grace periods of the next.
    void TearDown() override { tvx::win32::set_clock_rate(1); }
};

// A never resumed worker reports suspended as 1; stop releases it from its start gate to its loop
// test, where the non-zero deadline ends it before a single cycle.
TEST_F(Thread, AThreadNeverResumedRunsToItsFirstLoopTestWhenStopped) {
    trace t;
    {
        worker w(t, body::cooperative, false);
        EXPECT_NE(w.handle, nullptr);
        EXPECT_NE(w.thread_id, 0u);
        EXPECT_EQ(w.suspended, 1);
        w.suspend(); // already held: changes nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(t.cycles, 0) << "held at its start gate";
        w.stop();
        EXPECT_EQ(w.handle, nullptr);
        // After stop the handle is released and the hold count is back to 0.
        EXPECT_EQ(w.suspended, 0);
        w.stop(); // a second stop does nothing
    }
    EXPECT_TRUE(t.ended_by_itself);
    EXPECT_EQ(t.cycles, 0);
}

TEST_F(Thread, ACooperativeBodyEndsByItselfOnTheStopRequest) {
    trace t;
    worker w(t, body::cooperative);
    ASSERT_TRUE(wait_for([&] { return t.cycles > 2; }));
    w.resume(); // running already: nothing
    w.set_priority(THREAD_PRIORITY_LOWEST);
    w.stop();
    EXPECT_TRUE(t.ended_by_itself);
    EXPECT_EQ(w.handle, nullptr);
    // The deadline stays set after stop returns, so a later look still reads as stop requested.
    EXPECT_NE(w.stop_deadline, 0u);
}

TEST_F(Thread, ABodyThatIgnoresTheRequestIsEndedAfterTheGracePeriodBeforeStopReturns) {
    // 5000 ms of ticks in 1 s; the forced end's 1000 ms in 200 ms, time enough for a thread starved by
    // a busy machine to reach its next Sleep, where the forced end takes hold.
    tvx::win32::set_clock_rate(5);
    trace t;
    auto* w = new worker(t, body::deaf);
    ASSERT_TRUE(wait_for([&] { return t.cycles > 0; }));
    ULONGLONG before = GetTickCount64();
    w->stop();
    // Measured in the sped-up ticks, so the check holds even though only about a fifth of that
    // passed in real time.
    EXPECT_GE(GetTickCount64() - before, ULONGLONG(thread_t::stop_grace_ms)) << "the grace period was given";
    EXPECT_TRUE(t.unwound) << "the body had ended when stop returned";
    EXPECT_FALSE(t.ended_by_itself);
    delete w; // the object goes only after its thread
}

// advance_ticks moves the clock past the deadline that request_stop set; the body is still waiting
// for permission, so stop has no grace left and forces it at once.
TEST_F(Thread, AStopLongAfterTheRequestEndsTheThreadAtOnce) {
    trace t;
    worker w(t, body::waits_for_permission);
    ASSERT_TRUE(wait_for([&] { return t.cycles > 0; }));
    w.request_stop();
    tvx::win32::advance_ticks(6000);
    w.stop();
    EXPECT_TRUE(t.unwound);
    EXPECT_FALSE(t.ended_by_itself) << "no grace is left, so the body is not waited for";
}

TEST_F(Thread, ASuspendedBodyIsHeldAtItsNextSleepUntilResumedOrStopped) {
    trace t;
    worker w(t, body::cooperative);
    ASSERT_TRUE(wait_for([&] { return t.cycles > 0; }));
    // suspend takes effect at the body's next Sleep, not at once.
    w.suspend();
    EXPECT_EQ(w.suspended, 1);
    int held_at = t.cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(t.cycles - held_at, 1) << "at most the cycle under way ends before the body is held";
    held_at = t.cycles;

    w.resume();
    EXPECT_TRUE(wait_for([&] { return t.cycles > held_at; })) << "resumed, the body goes on";
    w.suspend();
    w.stop(); // the request lets a held body go to its loop test
    EXPECT_TRUE(t.ended_by_itself);
    EXPECT_EQ(w.suspended, 0);
}

// With the rate at 200 both waits pass quickly; stop then gives up, reports the thread, and
// returns with the body still spinning.
TEST_F(Thread, AStopOfABodyThatNeverWaitsReturnsAndNamesTheThread) {
    tvx::win32::set_clock_rate(200); // the grace and the forced-end wait pass in real milliseconds
    tvx::test::report_capture reports;
    trace t;
    worker w(t, body::never_waits);
    ASSERT_TRUE(wait_for([&] { return t.cycles > 0; }));
    ULONGLONG before = GetTickCount64();
    w.stop();
    // stop returns only after waiting out both the grace and the forced-end wait.
    EXPECT_GE(GetTickCount64() - before, ULONGLONG(thread_t::stop_grace_ms + thread_t::forced_end_wait_ms));
    EXPECT_EQ(w.handle, nullptr);
    // Exactly one report under the thread_t source; it names the worker's type and its thread id.
    std::vector<std::string> lines = reports.texts_of("thread_t");
    ASSERT_EQ(lines.size(), 1u);
    std::string named =
        "the thread (anonymous namespace)::worker (id " + std::to_string(w.thread_id) + ") did not end ";
    EXPECT_EQ(lines[0].rfind(named, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" ms after its stop request and is left running"), std::string::npos) << lines[0];
    EXPECT_FALSE(t.unwound) << "still running";

    // Ends the spinning body so that it finishes before w's destructor runs and the trace goes out
    // of scope.
    t.let_go = true;
    EXPECT_TRUE(wait_for([&] { return t.unwound.load(); })) << "the body is let go before its object goes";
    EXPECT_TRUE(t.ended_by_itself);
}

// Leaving the block destroys w, whose stop forces the deaf_in_lock body out; another thread must
// then be able to take cclock_t.
TEST_F(Thread, AForcedEndInsideTheGlobalLockLeavesTheLock) {
    tvx::win32::set_clock_rate(5); // as above: the forced end waits 200 ms for the body's next Sleep
    trace t;
    {
        worker w(t, body::deaf_in_lock);
        ASSERT_TRUE(wait_for([&] { return t.cycles > 0; }));
    }
    EXPECT_TRUE(t.unwound);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        cclock_t guard;
        entered = true;
    });
    bool ok = wait_for([&] { return entered.load(); });
    EXPECT_TRUE(ok) << "the lock is still held";
    // If the lock was never freed, the other thread is detached so that the test does not hang on
    // join.
    if (ok)
        other.join();
    else
        other.detach();
}

// Each start puts the tick count just below 0xFFFFFFFF, so the deadline set by request_stop lands
// across or near the 32-bit wrap; a deadline that wrapped to 0 would read as no stop request.
TEST_F(Thread, TheStopDeadlineWorksAcrossTheWrapOfTheTickCount) {
    for (ULONGLONG start : {0xFFFFFFFFull - 4999, 0xFFFFFFFFull - 100, 0xFFFFFFFFull - 10000}) {
        tvx::win32::set_tick_count(start);
        trace t;
        {
            worker w(t, body::waits_for_permission);
            w.request_stop();
            EXPECT_NE(w.stop_deadline, 0u) << "0 would read as keep running";
            w.permitted = true;
            w.stop();
        }
        EXPECT_TRUE(t.ended_by_itself) << "a healthy body is given its grace period, start " << start;
    }
}

// The exception ends only the worker thread, with exit code 1 and one report carrying the
// exception's message; the test process goes on.
TEST_F(Thread, AnExceptionEscapingTheBodyEndsOnlyThatThread) {
    trace t;
    tvx::test::report_capture reports;
    {
        worker w(t, body::throws);
        ASSERT_TRUE(wait_for([&] { return t.unwound.load(); }));
        DWORD code = 0;
        // While the thread runs, GetExitCodeThread gives STILL_ACTIVE, so this waits until the
        // thread has ended with code 1.
        ASSERT_TRUE(wait_for([&] { return GetExitCodeThread(w.handle, &code) && code == 1; }));
    }
    EXPECT_EQ(
        reports.texts_of("thread_t"),
        std::vector<std::string>{"the thread body ended on an exception: error: pointer to null refobject"});
    EXPECT_FALSE(t.ended_by_itself);
}

// A body that throws whatever it is given once it has been let go.
class thrower final : public thread_t {
public:
    // Built held and resumed in its constructor, the same way as worker, so throw_it_ is already
    // set when run starts.
    explicit thrower(std::function<void()> throw_it) : thread_t(true), throw_it_(std::move(throw_it)) {
        resume();
    }
    ~thrower() { stop(); }
    void run() override { throw_it_(); }

private:
    std::function<void()> throw_it_;
};

// A C string and a std::exception both add their text to the report; any other thrown type gives
// only the bare prefix.
TEST_F(Thread, EachKindOfEscapingExceptionIsReportedWithWhatItSays) {
    const struct {
        std::function<void()> throw_it;
        std::string reported;
    } cases[] = {
        {[] { throw "a text"; }, "the thread body ended on an exception: a text"},
        {[] { throw std::runtime_error("a library error"); },
         "the thread body ended on an exception: a library error"},
        {[] { throw 42; }, "the thread body ended on an exception"},
    };
    for (const auto& c : cases) {
        tvx::test::report_capture reports;
        {
            thrower w(c.throw_it);
            DWORD code = 0;
            ASSERT_TRUE(wait_for([&] { return GetExitCodeThread(w.handle, &code) && code == 1; }))
                << c.reported;
        }
        // Each case has its own capture, so every case must produce exactly its own single line.
        EXPECT_EQ(reports.texts_of("thread_t"), std::vector<std::string>{c.reported});
    }
}

// Its owner can take the lock again through g_radar_lock while cclock_t holds it; another thread
// is kept out until the outer guard leaves its block.
TEST_F(Thread, TheGlobalLockIsReentrantForItsOwnerAndExcludesOthers) {
    std::atomic<bool> entered{false};
    std::thread other;
    {
        cclock_t outer;
        g_radar_lock.enter();
        g_radar_lock.leave();
        other = std::thread([&] {
            cclock_t inner;
            entered = true;
        });
        // Gives the other thread time to reach cclock_t, so that entered still being false shows
        // it is blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}

} // namespace
