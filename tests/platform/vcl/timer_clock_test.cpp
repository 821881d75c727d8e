// Timers on the test clock: they fire only as the clock is moved on, at the end of every full
// interval since their last (re)start, in the order they fall due.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/widget_bridge.h"

namespace {

TEST(TimerTestClock, TimersFireInOrderAndRestartWhenChanged) {
    vcl::ensure_windows();
    vcl::set_test_timer_clock(true);
    std::vector<std::string> log;
    TTimer a(nullptr), b(nullptr);
    a.SetInterval(30);
    b.SetInterval(50);
    a.OnTimer = [&](TObject*) { log.push_back("a"); };
    b.OnTimer = [&](TObject*) {
        log.push_back("b");
        // A handler that changes its timer starts a new period from now.
        b.SetInterval(100);
    };
    vcl::advance_timers(29);
    EXPECT_TRUE(log.empty());
    vcl::advance_timers(111); // now 140: a at 30, 60, 90, 120; b at 50, and next at 150
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "a", "a"}));
    log.clear();
    a.SetEnabled(false);
    vcl::advance_timers(1000);
    EXPECT_EQ(log, (std::vector<std::string>(10, "b")));
    vcl::set_test_timer_clock(false);
}

} // namespace
