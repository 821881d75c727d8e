// COMMController over a pseudo-terminal peer opened as "COM9".

#include "engine/devices/commcontroller.h"
#include "platform/win32/comports.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {

class SerialTransport : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        tvx::win32::set_com_port_override(9, name);
    }
    void TearDown() override {
        tvx::win32::set_com_port_override(9, "");
        close(master);
        close(slave);
    }
    int master = -1, slave = -1;
};

} // namespace

TEST_F(SerialTransport, OpensSetsTheLineAndMovesBytes) {
    COMMController link;
    ASSERT_TRUE(link.open("COM9"));
    EXPECT_FALSE(link.is_open());
    ASSERT_TRUE(link.set_line(9600, 0, 0));
    EXPECT_TRUE(link.is_open());
    termios t{};
    tcgetattr(master, &t);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(link.dtr_control());

    link.set_pacing(false, 0);
    const BYTE out[2] = {0xFE, 0xA1};
    DWORD n = 0;
    ASSERT_TRUE(link.write(out, 2, &n));
    BYTE got[2] = {};
    ASSERT_EQ(read(master, got, 2), 2);
    EXPECT_EQ(got[1], 0xA1);

    const BYTE answer = 0xFD;
    ASSERT_EQ(write(master, &answer, 1), 1);
    link.set_timeouts(10, 1, 50, 0, 0);
    BYTE in[12] = {};
    EXPECT_FALSE(link.read(in, 12, &n)) << "fewer bytes than asked";
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(in[0], 0xFD);
}

TEST_F(SerialTransport, SilentPeerCostsTheSorvanReadTime) {
    COMMController link;
    ASSERT_TRUE(link.open("COM9") && link.set_line(9600, 0, 0));
    link.set_timeouts(10, 10, 1000, 10, 10);
    BYTE b = 0;
    DWORD n = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.read(&b, 1, &n));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(n, 0u);
    EXPECT_GE(ms, 1005);
}

TEST_F(SerialTransport, PortIsExclusiveAndListed) {
    COMMController first, second;
    ASSERT_TRUE(first.open("COM9"));
    EXPECT_FALSE(second.open("COM9"));
    first.enumerate();
    bool listed = false;
    while (const DEVNAME* d = first.next_device())
        listed = listed || std::string(d->name) == "COM9";
    EXPECT_TRUE(listed);
    first.close();
    EXPECT_TRUE(second.open("COM9"));
}

TEST_F(SerialTransport, PacedWriteWithoutDsrSendsNothing) {
    COMMController link;
    ASSERT_TRUE(link.open("COM9") && link.set_line(9600, 0, 0));
    const BYTE out[3] = {1, 2, 3};
    DWORD n = 9;
    EXPECT_FALSE(link.write(out, 3, &n)); // a pseudo-terminal has no DSR
    EXPECT_EQ(n, 0u);
}
