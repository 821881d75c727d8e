// The byte transports over simulated FTDI devices: the order open, set_line, time-outs; the
// device list; removal notices.

#include "engine/devices/commcontroller.h"
#include "engine/devices/usbcontroller.h"
#include "platform/win32/devicechange.h"

#include "sim_fixture.h"
#include "tests/engine/core/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <cstring>

using tvx::test::registered;
using tvx::test::wait_for;

TEST(UsbTransport, CountsAsOpenOnlyOnceTheLineIsSet) {
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController link;
    EXPECT_STREQ(link.type_name(), "USBController");
    EXPECT_EQ(link.kind(), 2);
    EXPECT_EQ(link.baud(), 115200);
    ASSERT_TRUE(link.open("USB Camera Lens Control"));
    EXPECT_TRUE(link.handle_valid());
    EXPECT_FALSE(link.is_open());
    // A read works on the valid handle before the line is set.
    BYTE enq = 0x05, answer = 0;
    DWORD n = 0;
    EXPECT_FALSE(link.write(&enq, 1, &n)) << "a paced write needs an open line";
    link.set_pacing(false, 0);
    ASSERT_TRUE(link.write(&enq, 1, &n));
    EXPECT_TRUE(link.read(&answer, 1, &n));
    EXPECT_EQ(answer, 0x06);

    ASSERT_TRUE(link.set_line(9600, 0, 0));
    EXPECT_TRUE(link.is_open());
    EXPECT_EQ(lens->line().BaudRate, 9600u);
    EXPECT_TRUE(lens->dtr()) << "DTR is cleared, then enabled again by the line";
    link.close();
    EXPECT_FALSE(link.is_open());
    EXPECT_FALSE(link.handle_valid());
}

TEST(UsbTransport, SetLineWithoutADeviceFailsAndKeepsTheLineForReopen) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    USBController link;
    EXPECT_FALSE(link.open("USB Radar"));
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
}

TEST(UsbTransport, StoredTimeoutsApplyAgainAtSetLine) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'"));
    ASSERT_TRUE(link.set_line(9600, 0, 0));
    ASSERT_TRUE(link.set_timeouts(10, 10, 300, 10, 10));
    link.close();
    ASSERT_TRUE(link.reopen());
    // A silent read of 2 bytes lasts 10 * 2 + 300 ms, not the write constant's 10.
    BYTE buffer[2];
    DWORD n = 5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.read(buffer, 2, &n));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(n, 0u);
    EXPECT_GE(ms, 310);
}

TEST(UsbTransport, RefusesANameLongerThanItsField) {
    USBController link;
    const std::string longest(XController::name_size - 1, 'n');
    EXPECT_FALSE(link.open(std::string(XController::name_size, 'n').c_str()));
    EXPECT_FALSE(link.open(nullptr));
    EXPECT_FALSE(link.open(longest.c_str())) << "no such device";
    EXPECT_STREQ(link.device_name(), longest.c_str());
}

TEST(UsbTransport, EnumerationListsDescriptionsAndReopensAnOpenLink) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'"));
    ASSERT_TRUE(link.set_line(9600, 0, 0));
    const FT_HANDLE before = link.native_handle();
    link.enumerate();
    ASSERT_EQ(link.device_list().size(), 2u);
    EXPECT_STREQ(link.next_device()->name, "USB Radar 'Sorvan'");
    EXPECT_STREQ(link.next_device()->name, "USB Camera Lens Control");
    EXPECT_EQ(link.next_device(), nullptr);
    EXPECT_EQ(link.next_device(), nullptr);
    EXPECT_TRUE(link.is_open());
    EXPECT_NE(link.native_handle(), before) << "closed for the listing and opened again";
    link.enumerate();
    EXPECT_STREQ(link.next_device()->name, "USB Radar 'Sorvan'");
}

TEST(UsbTransport, RemovalNoticeClosesALinkWhoseDeviceIsGone) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController radar_link, lens_link;
    ASSERT_TRUE(radar_link.open("USB Radar 'Sorvan'") && radar_link.set_line(9600, 0, 0));
    ASSERT_TRUE(lens_link.open("USB Camera Lens Control") && lens_link.set_line(9600, 0, 0));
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
    std::atomic<bool> read_ok{true};
    std::thread reader([&] {
        BYTE buffer[9];
        DWORD n = 0;
        read_ok = link.read(buffer, 9, &n);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    radar->unplug();
    reader.join();
    EXPECT_FALSE(read_ok);
    EXPECT_FALSE(link.is_open());
}

TEST(UsbTransport, RemovalNoticesGoThroughTheDispatcher) {
    registered<tvx::ftd2xx::simulated_sorvan> radar;
    std::vector<std::function<void()>> posted;
    tvx::win32::set_notice_dispatcher([&](std::function<void()> task) { posted.push_back(std::move(task)); });
    USBController link;
    ASSERT_TRUE(link.open("USB Radar 'Sorvan'") && link.set_line(9600, 0, 0));
    radar->unplug();
    EXPECT_TRUE(link.handle_valid()) << "nothing runs before the window thread delivers";
    ASSERT_EQ(posted.size(), 1u);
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
    tvx::test::report_capture reports;
    EXPECT_FALSE(link.set_line(9600, 0, 0));
    link.set_dtr_control(DTR_CONTROL_ENABLE);
    tvx::win32::set_notice_dispatcher({});
    // A link that never had a device has no line state to read either.
    USBController never_opened;
    never_opened.set_rts_control(RTS_CONTROL_DISABLE);
    const std::vector<std::string> want = {
        "FT_W32_SetCommState on \"USB Radar 'Sorvan'\" failed in set_line",
        "FT_W32_SetCommState on \"USB Radar 'Sorvan'\" failed in set_dtr_control",
        "FT_W32_GetCommState on \"\" failed in set_rts_control",
        "FT_W32_SetCommState on \"\" failed in set_rts_control",
    };
    EXPECT_EQ(reports.texts_of("USBController"), want);
}

TEST(UsbTransport, PacedWriteSendsWhileDsrIsOn) {
    registered<tvx::ftd2xx::simulated_lens> lens;
    USBController link;
    ASSERT_TRUE(link.open("USB Camera Lens Control") && link.set_line(9600, 0, 0));
    const BYTE out[3] = {0x04, 0x04, 0x04};
    DWORD n = 0;
    lens->clear_received();
    EXPECT_TRUE(link.write(out, 3, &n)); // pacing is on for a new transport
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(lens->received().size(), 3u);
}

TEST(CommTransport, IsTheSerialKindAndFailsCleanlyWithoutAPort) {
    COMMController link;
    EXPECT_STREQ(link.type_name(), "COMMController");
    EXPECT_EQ(link.kind(), 1);
    EXPECT_FALSE(link.open("COM200"));
    EXPECT_FALSE(link.set_line(9600, 0, 0));
    BYTE b = 0;
    DWORD n = 9;
    EXPECT_FALSE(link.read(&b, 1, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(link.write(&b, 1, &n));
    EXPECT_EQ(link.modem_status(), 0u);
}
