#pragma once
// A FIFO in place of a file that the code under test reads. An open that waits on a FIFO for a writer
// would hang the test: after a deadline the trap opens the writing end and closes it again, so that
// the waiting reader sees an empty file and goes on, and waited() tells the test that it had to.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tvx::test {

class fifo_trap {
public:
    // A reader that opens the FIFO and lets it go at once holds it far shorter than the deadline.
    explicit fifo_trap(std::string path, std::chrono::milliseconds deadline = std::chrono::seconds(5))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0666) != 0) throw std::runtime_error("cannot make a FIFO at " + path_);
        watcher_ = std::thread([this, deadline] { watch(deadline); });
    }
    ~fifo_trap() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    fifo_trap(const fifo_trap&) = delete;
    fifo_trap& operator=(const fifo_trap&) = delete;

    const std::string& path() const { return path_; }
    bool waited() const { return waited_; }

private:
    void watch(std::chrono::milliseconds deadline) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, deadline, [this] { return stop_; })) return;
        // From now on every reader that waits is let go.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; })) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waited_ = true;
                ::close(fd);
            }
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> waited_{false};
    std::thread watcher_;
};

} // namespace tvx::test
