/*
 * Tests report, which formats its text printf-style and hands a report_line with the component and
 * text to the current sink. When no sink is set, it writes "component: text" lines to standard
 * error. report_capture installs a sink for its lifetime and then puts the previous one back.
 * set_report_sink returns the sink it replaces, and an exception thrown by a sink does not leave
 * report.
 */
#include "platform/win32/report.h"

#include "tests/report_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx::test::report_capture;
using tvx::win32::report;

TEST(Report, TheSinkSeesTheComponentAndTheFormattedText) {
    // A 10000-character text must reach the sink whole.
    const std::string long_text(10000, 'x');
    report_capture captured;
    report("framecap_t", "clip %s recovered from %s", "0001", "tmp.avi");
    report("thread_t", "no arguments, 100%% literal");
    report("virtualcam_t", "%s", long_text.c_str());
    // A null component arrives as an empty who.
    report(nullptr, "%d frames", -3);
    const auto lines = captured.lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"framecap_t", "clip 0001 recovered from tmp.avi"},
        {"thread_t", "no arguments, 100% literal"},
        {"virtualcam_t", long_text},
        {"", "-3 frames"},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lines[i].who, want[i].first) << "line " << i;
        EXPECT_EQ(lines[i].text, want[i].second) << "line " << i;
    }
}

TEST(Report, WithoutASinkEachLineGoesWholeToStandardError) {
    // Four threads of 200 lines each give 800 lines, each of which must come out whole and in its
    // thread's order.
    constexpr int threads = 4;
    constexpr int lines_each = 200;
    testing::internal::CaptureStderr();
    std::vector<std::thread> reporters;
    for (int t = 0; t < threads; ++t)
        reporters.emplace_back([t] {
            for (int i = 0; i < lines_each; ++i)
                report("worker", "thread %d line %d of a text long enough to be split if it could be", t, i);
        });
    for (std::thread& r : reporters)
        r.join();
    std::istringstream output(testing::internal::GetCapturedStderr());
    std::vector<int> next(threads, 0);
    std::string line;
    int count = 0;
    while (std::getline(output, line)) {
        int t = -1, i = -1;
        // A line mixed from two threads either fails this match or differs from the text rebuilt
        // below.
        ASSERT_EQ(std::sscanf(line.c_str(), "worker: thread %d line %d of a", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(line, "worker: thread " + std::to_string(t) + " line " + std::to_string(i) +
                            " of a text long enough to be split if it could be");
        EXPECT_EQ(i, next[t]++) << "each thread's lines keep their order";
        ++count;
    }
    EXPECT_EQ(count, threads * lines_each);
}

TEST(Report, ACaptureGivesThePreviousSinkBackAndAThrowingSinkIsContained) {
    report_capture outer;
    {
        report_capture inner;
        report("a", "to the inner");
        EXPECT_EQ(inner.texts_of("a"), std::vector<std::string>{"to the inner"});
    }
    report("a", "to the outer");
    EXPECT_EQ(outer.texts_of("a"), std::vector<std::string>{"to the outer"});

    // The replaced sink, here outer's, is kept so it can be put back after the throwing sink.
    auto previous = tvx::win32::set_report_sink(
        [](const tvx::win32::report_line&) { throw std::runtime_error("sink failed"); });
    report("a", "lost"); // would end the program if the sink's exception escaped
    tvx::win32::set_report_sink(std::move(previous));
    report("a", "after the throwing sink");
    // The "lost" report reaches no one, so outer holds only the lines before and after the
    // throwing sink.
    EXPECT_EQ(outer.texts_of("a"), (std::vector<std::string>{"to the outer", "after the throwing sink"}));
}

} // namespace
