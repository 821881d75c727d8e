// USB removal notices reach their subscribers on the window thread, through its message loop, however
// and wherever the device went away.

#include "window_fixture.h"

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/simulated_radar.h"
#include "platform/win32/devicechange.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace vcl_test;

namespace {

// Initialize gives Application a message loop for notices to be queued on. TearDown removes every
// subscription so a later test's notice cannot call into a destroyed fixture.
class DeviceNotices : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override {
        for (int token : tokens)
            tvx::win32::unsubscribe_usb_removal(token);
    }

    // Counts the deliveries and the thread of the last one; `then` runs inside each.
    void subscribe(std::function<void()> then = {}) {
        tokens.push_back(tvx::win32::subscribe_usb_removal([this, then] {
            ran_on = std::this_thread::get_id();
            ++calls;
            if (then) then();
        }));
    }
    // This pumps the message loop inside wait_for until at least n deliveries are counted. It
    // returns false if wait_for gives up first.
    bool delivered(int n) {
        return wait_for([&] {
            Application->ProcessMessages();
            return calls >= n;
        });
    }

    std::vector<int> tokens;
    // The counter is atomic because a notice can run on a worker thread while the test thread
    // reads it.
    std::atomic<int> calls{0};
    std::thread::id ran_on;
    // This is set when the fixture is built on the test thread, which is the thread that runs the
    // window message loop.
    const std::thread::id window_thread = std::this_thread::get_id();
};

TEST_F(DeviceNotices, UnplugOnAWorkerIsHandledOnTheWindowThreadDuringProcessMessages) {
    auto radar = std::make_shared<tvx::ftd2xx::simulated_sorvan>();
    tvx::ftd2xx::register_device(radar);
    FT_HANDLE link = FT_W32_CreateFile(tvx::ftd2xx::radar_description, GENERIC_READ | GENERIC_WRITE, 0,
                                       nullptr, OPEN_EXISTING, FT_OPEN_BY_DESCRIPTION, nullptr);
    ASSERT_NE(link, INVALID_HANDLE_VALUE);
    FT_STATUS liveness = FT_OK;
    subscribe([&] {
        BYTE none = 0;
        DWORD n = 0;
        // A zero-byte read only asks for the link's status, so it tells whether the handle still
        // works after the unplug.
        liveness = FT_Read(link, &none, 0, &n);
    });

    std::thread worker([&] { radar->unplug(); });
    // Nothing was pumped yet, so the count must still be 0.
    worker.join(); // returns without the window thread's help: the notice is only queued
    EXPECT_EQ(calls.load(), 0);

    ASSERT_TRUE(delivered(1));
    EXPECT_EQ(ran_on, window_thread);
    EXPECT_EQ(liveness, FT_STATUS(FT_IO_ERROR)) << "the subscriber sees the link gone";
    FT_Close(link);
    tvx::ftd2xx::unregister_device(radar);
}

TEST_F(DeviceNotices, ASubscriberThatThrowsIsReportedAndLaterNoticesStillArrive) {
    box_recorder boxes;
    // The throwing subscriber's message is shown in a box with a period added. The second notice
    // afterwards must still be delivered.
    subscribe([] { throw Exception("Link lost"); });
    std::thread([] { tvx::win32::notify_usb_removal(); }).join();
    ASSERT_TRUE(delivered(1));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Link lost.");

    std::thread([] { tvx::win32::notify_usb_removal(); }).join();
    EXPECT_TRUE(delivered(2));
}

TEST_F(DeviceNotices, OnceTheApplicationObjectIsGoneNoticesRunWhereTheyAreRaised) {
    auto* app = new TApplication;
    app->Initialize();
    // After this TApplication is deleted, there is no loop to queue on.
    delete app;
    subscribe();
    std::thread::id worker_id;
    std::thread worker([&] {
        worker_id = std::this_thread::get_id();
        tvx::win32::notify_usb_removal();
    });
    worker.join();
    // The notice runs inside notify_usb_removal on the worker, so the count is already 1 after
    // join, without any ProcessMessages.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(ran_on, worker_id);
}

} // namespace
