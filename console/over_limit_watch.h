#pragma once
// The thread that runs the main window's over-limit test every 10 ms, apart from the window thread,
// so that a long call there cannot hold it. The test must be safe to run on this thread. A test that
// throws is reported as "over-limit test" with its exception's text (once per run of failures) and
// the next cycle runs all the same.

#include "engine/core/thread.h"

#include <functional>

class over_limit_watch : public thread_t {
public:
    static constexpr DWORD period_ms = 10;

    // Made held; nothing runs before start().
    over_limit_watch();
    ~over_limit_watch();

    // Runs `test` every period from now on; once only.
    void start(std::function<void()> test);
    void run() override;

private:
    std::function<void()> test_;
};
