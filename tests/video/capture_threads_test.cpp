// Capture objects used on two threads at once, as the console hands the camera to the recorder:
// the library's texts of one thread never change under another thread's calls.

#include "capture_fixture.h"

#include <condition_variable>
#include <deque>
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

} // namespace
