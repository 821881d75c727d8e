// Capture objects used on two threads at once, as the console hands the camera to the recorder:
// the library's texts of one thread never change under another thread's calls.

#include "capture_fixture.h"

#include "platform/win32/threads.h"
#include "platform/win32/ticks.h"
#include "tests/wait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace kolbrin_test;

TEST_F(CaptureTest, TextsOfOneThreadStayValidWhileAnotherThreadMakesItsOwn) {
    add_device(tvx::dshow::TestSignalConfig{});
    auto entries = tvx::dshow::list_category(CLSID_VideoInputDeviceCategory);
    IBaseFilter* filter = nullptr;
    ASSERT_TRUE(SUCCEEDED(entries.at(0).create(&filter)));
    IPin* capture = video->find_Opin(filter, u"Capture");
    IPin* preview = video->find_Opin(filter, u"Preview");
    ASSERT_TRUE(capture && preview);

    // No graph: the connection fails with E_POINTER, whose text is kept.
    EXPECT_EQ(video->connect2pins(capture, preview), E_POINTER);
    const char* error = video->get_error();
    const std::string error_copy = error;
    const char* name = video->pinname(capture);
    ASSERT_STREQ(name, ".Capture");

    std::string other_error;
    std::thread other([preview, &other_error] {
        CVIDEO* second = CVIDEO::create();
        for (int i = 0; i < 200; ++i) {
            EXPECT_STREQ(second->pinname(preview), ".Preview");
            other_error = second->get_error();
        }
        CVIDEO::release(second);
    });
    other.join();

    EXPECT_STREQ(name, ".Capture");
    EXPECT_EQ(std::string(error), error_copy);
    EXPECT_NE(other_error, error_copy) << "the two threads must have made distinct texts";
    preview->Release();
    capture->Release();
    filter->Release();
}

// The console opens a new camera while the recorder drops its last reference to the old one: the
// old object's teardown draws the graph tree on one thread while the new one logs its pin pairs
// on the other.
TEST_F(CaptureTest, CameraHandedOverManyTimesBetweenTwoThreads) {
    add_device(tvx::dshow::TestSignalConfig{});
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CVIDEO*> handed;
    bool done = false;
    std::thread recorder([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done || !handed.empty(); });
            if (handed.empty()) return;
            CVIDEO* old = handed.front();
            handed.pop_front();
            lock.unlock();
            old->getFrame(nullptr);
            CVIDEO::release(old);
        }
    });
    constexpr int hand_overs = 40;
    int opened = 0;
    for (int i = 0; i < hand_overs; ++i) {
        CVIDEO* camera = CVIDEO::create();
        camera->SwitchPreviewMode(true);
        opened += camera->open(nullptr) ? 1 : 0;
        camera->play();
        std::lock_guard<std::mutex> lock(mutex);
        handed.push_back(camera);
        changed.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_one();
    }
    recorder.join();
    EXPECT_EQ(opened, hand_overs);
}

// A thread that copies frames from a camera that delivers none: it spends its time inside the
// copy's waits, where a suspension or a forced end takes hold.
struct copying_thread {
    CVIDEO* camera;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    HANDLE handle = nullptr;

    static DWORD WINAPI body(LPVOID self) {
        auto* t = static_cast<copying_thread*>(self);
        unsigned char buffer[640 * 480 * 2];
        while (!t->stop.load()) {
            long size = sizeof buffer;
            t->camera->capture_image(buffer, &size);
            t->calls.fetch_add(1);
        }
        return 1;
    }
};

// The recorder thread ended by force inside a frame copy (its stop request not heeded in time), then
// the console tears the camera down: the copy is over, so the teardown neither waits for it nor says
// that it did not.
TEST_F(CaptureTest, TeardownAfterAThreadWasEndedByForceInsideAFrameCopyReturnsAtOnce) {
    tvx::dshow::TestSignalConfig c;
    c.no_samples = true;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    new_log();
    copying_thread copier{video};
    copier.handle = CreateThread(nullptr, 0, copying_thread::body, &copier, 0, nullptr);
    ASSERT_NE(copier.handle, nullptr);
    ASSERT_TRUE(tvx::test::wait_for([&] { return copier.calls.load() > 2; }));
    TerminateThread(copier.handle, 7);
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(tvx::test::wait_for([&] { return GetExitCodeThread(copier.handle, &code) && code == 7; }));
    CloseHandle(copier.handle);

    // On a thread of its own, so that a teardown that waits for ever fails the test instead of hanging
    // it; a clock 20 times fast lets a teardown that waits out its bound end soon.
    tvx::win32::set_clock_rate(20);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> torn_down = done->get_future();
    std::thread([camera = video, done] {
        camera->uninit();
        done->set_value();
    }).detach();
    const bool returned = torn_down.wait_for(tvx::test::patient) == std::future_status::ready;
    tvx::win32::set_clock_rate(1);
    if (!returned) {
        video = nullptr; // still in use by the teardown that never returned
        FAIL() << "the teardown waits for ever";
    }
    for (const std::string& line : new_log())
        EXPECT_EQ(line.find("a frame copy has not ended"), std::string::npos) << line;
}

} // namespace
