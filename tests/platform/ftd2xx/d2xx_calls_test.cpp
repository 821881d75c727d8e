// The D2XX calls over simulated devices: listing, exclusive opening, time-outs, closing under a
// running call, unplug and replug.

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/simulated_radar.h"
#include "platform/win32/devicechange.h"
#include "tests/report_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tvx::ftd2xx;
using namespace std::chrono;

namespace {

// A device that answers each byte b with the bytes of a script chosen by b.
class echo_device : public virtual_device {
public:
    // The description is what FT_OPEN_BY_DESCRIPTION matches and what FT_ListDevices reports.
    explicit echo_device(std::string description) : virtual_device(std::move(description)) {}
    // Answers each byte with two bytes, the byte itself and the next value, so 0x40 brings back
    // 0x40 and 0x41; BYTE arithmetic wraps 0xFF to 0x00.
    void on_byte(BYTE b) override { reply({b, BYTE(b + 1)}); }
};

class D2xxCalls : public ::testing::Test {
protected:
    // Registers the radar and the lens for every test; the listing test finds the radar at index 0
    // and the lens at index 1.
    void SetUp() override {
        radar = std::make_shared<simulated_sorvan>();
        lens = std::make_shared<simulated_lens>();
        register_device(radar);
        register_device(lens);
    }
    // Closes each handle still recorded, then unregisters both devices. Tests that close a handle
    // themselves clear `opened` so it is not closed twice.
    void TearDown() override {
        for (FT_HANDLE h : opened)
            FT_Close(h);
        unregister_device(radar);
        unregister_device(lens);
    }
    FT_HANDLE open(const char* description) {
        // Only an exact description match opens, and a device already in use is refused; only
        // valid handles are recorded for TearDown.
        FT_HANDLE h = FT_W32_CreateFile(description, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FT_OPEN_BY_DESCRIPTION, nullptr);
        if (h != INVALID_HANDLE_VALUE) opened.push_back(h);
        return h;
    }
    // ASSERT inside a helper returns from the helper only. The fields are the read interval, the
    // read total multiplier and the read total constant, then the two write timeouts.
    static void set_timeouts(FT_HANDLE h, COMMTIMEOUTS t) { ASSERT_TRUE(FT_W32_SetCommTimeouts(h, &t)); }

    std::shared_ptr<simulated_sorvan> radar;
    std::shared_ptr<simulated_lens> lens;
    std::vector<FT_HANDLE> opened;
};

// Whole milliseconds elapsed since start, on the steady clock.
long long ms_since(steady_clock::time_point start) {
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

TEST_F(D2xxCalls, ListsDevicesByDescriptionWithinTheCallersBuffers) {
    DWORD count = 0;
    // FT_LIST_NUMBER_ONLY counts the registered devices.
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    ASSERT_EQ(count, 2u);

    char first[FT_DESCRIPTION_SIZE] = {};
    // With FT_LIST_BY_INDEX the first argument carries the index as a pointer value; index 2 lies
    // past the two devices.
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<PVOID>(std::uintptr_t(1)), first,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_OK);
    EXPECT_STREQ(first, "USB Camera Lens Control");
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<PVOID>(std::uintptr_t(2)), first,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_DEVICE_NOT_FOUND);

    // One buffer only: the second description is not written anywhere.
    char only[FT_DESCRIPTION_SIZE];
    std::memset(only, 'x', sizeof only);
    // The null entry ends the caller's table, so only one description is written and listed
    // reports 1.
    char* table[] = {only, nullptr};
    DWORD listed = 99;
    ASSERT_EQ(FT_ListDevices(table, &listed, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_EQ(listed, 1u);
    EXPECT_STREQ(only, "USB Radar 'Sorvan'");
}

TEST_F(D2xxCalls, LongDescriptionsAreCutToTheBufferAndTerminated) {
    auto longer = std::make_shared<echo_device>(std::string(100, 'L'));
    register_device(longer);
    char a[FT_DESCRIPTION_SIZE], b[FT_DESCRIPTION_SIZE], c[FT_DESCRIPTION_SIZE];
    char* table[] = {a, b, c, nullptr};
    DWORD listed = 0;
    EXPECT_EQ(FT_ListDevices(table, &listed, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION), FT_OK);
    unregister_device(longer);
    EXPECT_EQ(listed, 3u);
    // The 100-character description fills c with FT_DESCRIPTION_SIZE - 1 characters and a
    // terminator, no more.
    EXPECT_EQ(std::string(c), std::string(FT_DESCRIPTION_SIZE - 1, 'L'));
}

TEST_F(D2xxCalls, OpensOnlyAnExactDescriptionAndOnlyOnce) {
    // A prefix of the description and a null description both fail.
    EXPECT_EQ(open("USB Radar"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(nullptr), INVALID_HANDLE_VALUE);
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(radar->in_use());
    // A second open of a device in use is refused.
    EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);

    ASSERT_EQ(FT_Close(h), FT_OK);
    opened.clear();
    EXPECT_FALSE(radar->in_use());
    // The closed handle stays dead, and the device can be opened again.
    DWORD n = 0;
    BYTE b = 0;
    EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Read(h, &b, 0, &n), FT_INVALID_HANDLE);
    EXPECT_FALSE(FT_W32_WriteFile(h, &b, 1, &n, nullptr));
    FT_HANDLE again = open("USB Radar 'Sorvan'");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    // The new handle differs from the closed one, so a stale handle cannot reach the reopened
    // device.
    EXPECT_NE(again, h);
}

// A refused open says why, once for as long as the fault lasts (the radar and the lens try every
// second); a refusal for another reason, or after an open has worked, is told again.
TEST_F(D2xxCalls, ARefusedOpenIsReportedWithItsReasonOncePerOutage) {
    tvx::test::report_capture reports;
    radar->refuse_opens("unable to claim usb device");
    // Three refusals for one reason give one report. A new reason is reported again, and after a
    // successful open the old reason counts as a new outage.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(radar->in_use());
    radar->refuse_opens("libusb_open() failed");
    EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);
    radar->refuse_opens("");
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(FT_Close(h), FT_OK);
    opened.clear();
    radar->refuse_opens("unable to claim usb device");
    EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);
    EXPECT_THAT(reports.texts_of("ftd2xx"),
                testing::ElementsAre("\"USB Radar 'Sorvan'\": cannot open it: unable to claim usb device",
                                     "\"USB Radar 'Sorvan'\": cannot open it: libusb_open() failed",
                                     "\"USB Radar 'Sorvan'\": cannot open it: unable to claim usb device"));
    // The outage ends here, for the tests after this one.
    radar->refuse_opens("");
    EXPECT_NE(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);
}

TEST_F(D2xxCalls, LineStateReachesThePeer) {
    FT_HANDLE h = open("USB Camera Lens Control");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FTDCB dcb;
    ASSERT_TRUE(FT_W32_GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(FT_W32_SetCommState(h, &dcb));
    EXPECT_EQ(lens->line().BaudRate, 9600u);
    EXPECT_TRUE(lens->dtr());
    EXPECT_FALSE(lens->rts());
    // EscapeCommFunction changes single lines after SetCommState; the lens reports DSR on.
    ASSERT_TRUE(FT_W32_EscapeCommFunction(h, CLRDTR));
    EXPECT_FALSE(lens->dtr());
    ASSERT_TRUE(FT_W32_EscapeCommFunction(h, SETRTS));
    EXPECT_TRUE(lens->rts());
    DWORD status = 0;
    ASSERT_TRUE(FT_W32_GetCommModemStatus(h, &status));
    EXPECT_EQ(status & MS_DSR_ON, DWORD(MS_DSR_ON));
}

TEST_F(D2xxCalls, SilentPeerEndsTheReadAtTheTotalTimeout) {
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Interval 10, multiplier 10 and constant 200 give 10 * 9 + 200 = 290 ms for nine bytes; the
    // test accepts anything from 285 ms.
    set_timeouts(h, {10, 10, 200, 0, 0});
    BYTE buffer[9];
    DWORD n = 77;
    const auto start = steady_clock::now();
    // A timed-out read still succeeds, and n drops from 77 to 0.
    EXPECT_TRUE(FT_W32_ReadFile(h, buffer, 9, &n, nullptr));
    const auto elapsed = ms_since(start);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(elapsed, 285); // 10 * 9 + 200
    EXPECT_LT(elapsed, 3000);
}

TEST_F(D2xxCalls, IntervalTimeoutEndsAReadAfterTheLastByte) {
    auto echo = std::make_shared<echo_device>("echo");
    register_device(echo);
    FT_HANDLE h = open("echo");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The 20 ms interval ends the read once the two echoed bytes have stopped, far below the 5000
    // ms total.
    set_timeouts(h, {20, 0, 5000, 0, 0});
    BYTE out = 0x40, in[12] = {};
    DWORD n = 0;
    ASSERT_TRUE(FT_W32_WriteFile(h, &out, 1, &n, nullptr));
    EXPECT_EQ(n, 1u);
    const auto start = steady_clock::now();
    EXPECT_TRUE(FT_W32_ReadFile(h, in, 12, &n, nullptr));
    EXPECT_LT(ms_since(start), 2500);
    // Closed and unregistered before the assertions, so a failed ASSERT on n does not leave the
    // echo device registered for later tests.
    FT_Close(h);
    opened.clear();
    unregister_device(echo);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(in[0], 0x40);
    EXPECT_EQ(in[1], 0x41);
}

TEST_F(D2xxCalls, SlowRepliesArriveLateAndPurgeKeepsBytesStillOnTheWay) {
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The radar replies one second after each write.
    radar->set_reply_delay(milliseconds(1000));
    set_timeouts(h, {0, 0, 100, 0, 0});
    BYTE probe = 0x80, answer = 0;
    DWORD n = 0;
    ASSERT_TRUE(FT_W32_WriteFile(h, &probe, 1, &n, nullptr));
    // The purge runs while the reply is still delayed. The 100 ms read finds nothing, yet the
    // reply comes later and the 3000 ms read gets it.
    ASSERT_TRUE(FT_W32_PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_TRUE(FT_W32_ReadFile(h, &answer, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    set_timeouts(h, {0, 0, 3000, 0, 0});
    EXPECT_TRUE(FT_W32_ReadFile(h, &answer, 1, &n, nullptr));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(answer, 0xA7);
}

TEST_F(D2xxCalls, UnplugFailsTheLinkRaisesTheNoticeAndReplugAllowsANewOpen) {
    std::atomic<int> notices{0};
    const int token = tvx::win32::subscribe_usb_removal([&] { ++notices; });
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    BYTE b = 0;
    EXPECT_EQ(FT_Read(h, &b, 0, &n), FT_OK);

    // Unplug raises the removal notice before it returns and fails every call on the old handle.
    // It also drops the radar from the list, leaving only the lens, and refuses new opens until
    // replug.
    radar->unplug();
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(FT_Read(h, &b, 0, &n), FT_IO_ERROR);
    EXPECT_FALSE(FT_W32_ReadFile(h, &b, 1, &n, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(h, &b, 1, &n, nullptr));
    DWORD status = 0;
    EXPECT_FALSE(FT_W32_GetCommModemStatus(h, &status));
    DWORD count = 0;
    FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(open("USB Radar 'Sorvan'"), INVALID_HANDLE_VALUE);

    radar->replug();
    FT_HANDLE fresh = open("USB Radar 'Sorvan'");
    EXPECT_NE(fresh, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FT_Read(fresh, &b, 0, &n), FT_OK);
    EXPECT_EQ(FT_Read(h, &b, 0, &n), FT_IO_ERROR) << "the old handle stays dead after a replug";
    tvx::win32::unsubscribe_usb_removal(token);
}

TEST_F(D2xxCalls, ClosingAHandleEndsAReadRunningOnAnotherThread) {
    FT_HANDLE h = open("USB Radar 'Sorvan'");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    set_timeouts(h, {0, 0, 0, 0, 0}); // wait for ever
    // -1 marks a reader that has not finished yet; FT_W32_ReadFile returns TRUE or FALSE.
    std::atomic<int> result{-1};
    std::thread reader([&] {
        BYTE buffer[4];
        DWORD n = 0;
        result = FT_W32_ReadFile(h, buffer, 4, &n, nullptr);
    });
    // Gives the reader time to block in the read before the close.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(FT_Close(h), FT_OK);
    opened.clear();
    reader.join();
    // The close makes the blocked read fail instead of waiting for ever.
    EXPECT_EQ(result.load(), FALSE);
}
