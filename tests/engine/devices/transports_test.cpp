// What only the USB transport has, over simulated FTDI devices: descriptions that must match whole,
// the device list, removal notices. What both transports keep is in transport_contract_test.cpp.

#include "engine/devices/commcontroller.h"
#include "engine/devices/usbcontroller.h"
#include "platform/win32/devicechange.h"

#include "sim_fixture.h"
#include "tests/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <cstring>

using tvx::test::registered;
using tvx::test::wait_for;

// Checks what only the USB transport does, over simulated devices that each registered holder
// makes visible while the test runs. A link opens only on a description that matches whole, keeps
// its last line settings for reopen, and is closed and reopened by enumerate, after which
// next_device walks the list. A removal notice closes the link whose device went. That happens
// either at once or, with a dispatcher installed, only when the queued task runs; until then,
// calls on the link fail and are reported.
TEST(UsbTransport, SetLineWithoutADeviceFailsAndKeepsTheLineForReopen) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    USBController link;
    // A prefix of the device's description does not open it.
    EXPECT_FALSE(link.open("USB Radar"));
    // With nothing open, set_line fails, yet its baud is kept: the reopen below comes back at 9600
    // without another set_line.
    EXPECT_FALSE(link.set_line(9600, 0, 0));
    EXPECT_FALSE(link.is_open());
    EXPECT_FALSE(link.set_timeouts(10, 10, 1000, 10, 10));

    ASSERT_TRUE(link.open("USB Radar 'Sorvan'"));
    link.close();
    ASSERT_TRUE(link.reopen());
    EXPECT_TRUE(link.is_open());
    EXPECT_EQ(link.baud(), 9600);
    EXPECT_STREQ(link.device_name(), "USB Radar 'Sorvan'");
    EXPECT_EQ(radar->line().BaudRate, 9600u);
    EXPECT_TRUE(radar->dtr()) << "DTR is cleared, then enabled again by the line";
}

TEST(UsbTransport, EnumerationListsDescriptionsAndReopensAnOpenLink) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'"));
    ASSERT_TRUE(link.set_line(9600, 0, 0));
    // Kept to show that enumerate replaced the handle.
    const FT_HANDLE before = link.native_handle();
    link.enumerate();
    ASSERT_EQ(link.device_list().size(), 2u);
    EXPECT_STREQ(link.next_device()->name, "USB Radar 'Sorvan'");
    EXPECT_STREQ(link.next_device()->name, "USB Camera Lens Control");
    // Past the end, next_device keeps returning nullptr rather than wrapping to the first device.
    EXPECT_EQ(link.next_device(), nullptr);
    EXPECT_EQ(link.next_device(), nullptr);
    EXPECT_TRUE(link.is_open());
    EXPECT_NE(link.native_handle(), before) << "closed for the listing and opened again";
    // A fresh enumerate restarts the walk at the first device.
    link.enumerate();
    EXPECT_STREQ(link.next_device()->name, "USB Radar 'Sorvan'");
}

TEST(UsbTransport, RemovalNoticeClosesALinkWhoseDeviceIsGone) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController radar_link, lens_link;
    ASSERT_TRUE(radar_link.open("USB Radar 'Sorvan'") && radar_link.set_line(9600, 0, 0));
    ASSERT_TRUE(lens_link.open("USB Camera Lens Control") && lens_link.set_line(9600, 0, 0));
    // Here the notice has already closed the link by the time unplug returns.
    radar->unplug();
    EXPECT_FALSE(radar_link.is_open());
    EXPECT_FALSE(radar_link.handle_valid());
    EXPECT_TRUE(lens_link.is_open()) << "another device's removal leaves the link alone";
}

TEST(UsbTransport, RemovalNoticeDuringAReadOnAnotherThreadIsSafe) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'") && link.set_line(9600, 0, 0));
    link.set_timeouts(10, 10, 3000, 10, 10);
    // Starts true, so only a read that really returns false passes the check below.
    std::atomic<bool> read_ok{true};
    std::thread reader([&] {
        BYTE buffer[9];
        DWORD n = 0;
        read_ok = link.read(buffer, 9, &n);
    });
    // Gives the reader time to block inside read before the device goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    radar->unplug();
    reader.join();
    EXPECT_FALSE(read_ok);
    EXPECT_FALSE(link.is_open());
}

TEST(UsbTransport, RemovalNoticesGoThroughTheDispatcher) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    std::vector<std::function<void()>> posted;
    // Each notice task is stored instead of run, so the test picks when it is delivered.
    tvx::win32::set_notice_dispatcher([&](std::function<void()> task) { posted.push_back(std::move(task)); });
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'") && link.set_line(9600, 0, 0));
    radar->unplug();
    EXPECT_TRUE(link.handle_valid()) << "nothing runs before the window thread delivers";
    ASSERT_EQ(posted.size(), 1u);
    // Cleared before the task runs, so the lambda holding this test's local vector is not left
    // installed.
    tvx::win32::set_notice_dispatcher({});
    posted.front()();
    EXPECT_FALSE(link.handle_valid());
}

TEST(UsbTransport, ALineStateTheDeviceCannotGiveOrTakeIsReported) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    // The removal notice is held back, so the handle stays valid over a device that is gone.
    std::vector<std::function<void()>> posted;
    tvx::win32::set_notice_dispatcher([&](std::function<void()> task) { posted.push_back(std::move(task)); });
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'") && link.set_line(9600, 0, 0));
    radar->unplug();
    // Capture starts after the good open and set_line, so only the two failures on the removed
    // device are seen.
    tvx::test::report_capture reports;
    EXPECT_FALSE(link.set_line(9600, 0, 0));
    link.set_dtr_control(DTR_CONTROL_ENABLE);
    // The queued removal never runs, so the handle stays valid to the end.
    tvx::win32::set_notice_dispatcher({});
    const std::vector<std::string> want = {
        "FT_W32_SetCommState on \"USB Radar 'Sorvan'\" failed in set_line",
        "FT_W32_SetCommState on \"USB Radar 'Sorvan'\" failed in set_dtr_control",
    };
    EXPECT_EQ(reports.texts_of("USBController"), want);
}
