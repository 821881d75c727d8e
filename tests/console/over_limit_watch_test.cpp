// The over-limit watch thread: a test that throws is reported once per run of failures, with the
// exception's text, and the watch goes on running it.

#include "console/over_limit_watch.h"

#include "tests/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The thrown kinds cover a string literal, a std::exception and a value of another type, an int.
enum class outcome { passes, throws_text, throws_exception, throws_other };

TEST(OverLimitWatch, EachRunOfFailuresIsReportedOnceAndTheTestGoesOnRunning) {
    // Failures run from index 0 to 1, 3 to 5 and at 8, with passes between. That makes three runs,
    // each reported by its first failure: the text, the exception's message, and "unknown
    // exception" for the int.
    const std::vector<outcome> script = {
        outcome::throws_text,      outcome::throws_text, outcome::passes,
        outcome::throws_exception, outcome::throws_text, outcome::throws_other,
        outcome::passes,           outcome::passes,      outcome::throws_other,
    };
    tvx::test::report_capture reports;
    std::atomic<std::size_t> runs{0};
    {
        over_limit_watch watch;
        watch.start([&] {
            // The post-increment gives each call its own index, and every call after the script
            // passes.
            const std::size_t run = runs++;
            switch (run < script.size() ? script[run] : outcome::passes) {
            case outcome::passes:
                return;
            case outcome::throws_text:
                throw "radar object gone";
            case outcome::throws_exception:
                throw std::runtime_error("limit out of range");
            case outcome::throws_other:
                throw 42;
            }
        });
        // Waits for a run past the script, so that the last failure has been followed by a pass
        // before the block closes and the reports are compared.
        ASSERT_TRUE(tvx::test::wait_for([&] { return runs.load() > script.size(); }));
    }
    EXPECT_EQ(reports.texts_of("over-limit test"),
              (std::vector<std::string>{"radar object gone", "limit out of range", "unknown exception"}))
        << "a failure right after another is the same run, whatever it throws";
}

} // namespace
