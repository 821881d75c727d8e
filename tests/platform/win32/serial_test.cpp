// Serial ports over a pseudo-terminal: the test holds the master side as the peer, the port under
// test is the slave, opened as "COM7".

#include "platform/win32/comports.h"
#include "platform/win32/files.h"
#include "platform/win32/serial.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono;

namespace {

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Maps port 7 to the slave's device name so "COM7" opens that terminal; TearDown clears
        // the mapping with an empty name.
        tvx::win32::set_com_port_override(7, name);
        port = CreateFileA("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
    }
    // master is -1 when a test has already closed it, as ReadFailsOnceThePeerHasGone does.
    void TearDown() override {
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        tvx::win32::set_com_port_override(7, "");
        if (master >= 0) close(master);
        close(slave);
    }
    // COMMTIMEOUTS fields in order: read interval, read total multiplier, read total constant,
    // write total multiplier, write total constant, all in milliseconds.
    void timeouts(COMMTIMEOUTS t) { ASSERT_TRUE(SetCommTimeouts(port, &t)); }
    void peer_sends(std::initializer_list<BYTE> data) {
        const std::vector<BYTE> bytes(data);
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads the terminal settings through the master side, which shows what SetCommState put on
    // the slave.
    termios peer_view() {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }

    int master = -1, slave = -1;
    HANDLE port = INVALID_HANDLE_VALUE;
};

long long ms_since(steady_clock::time_point start) {
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

TEST_F(SerialPort, OpensExclusively) {
    // The lower-case name opens the same port. While COM7 is held, a second open is refused; after
    // closing, the port opens again.
    HANDLE second = CreateFileA("com7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseHandle(port));
    port = CreateFileA("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

// COM250 is a valid number, mapping to /dev/ttyACM105, so the failure comes from the missing
// device rather than from the name.
TEST_F(SerialPort, MissingPortFailsAsNotFound) {
    EXPECT_EQ(CreateFileA("COM250", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SerialPort, LineStateReachesTheDevice) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ(dcb.ByteSize, 8);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told, so only the rate and
    // the stop bits show on the peer's side.
    const struct {
        DWORD baud;
        BYTE bits, parity, stop;
        speed_t speed;
        bool cstopb;
    } cases[] = {
        {9600, 8, NOPARITY, ONESTOPBIT, B9600, false},
        {115200, 7, EVENPARITY, TWOSTOPBITS, B115200, true},
        {19200, 8, ODDPARITY, ONESTOPBIT, B19200, false},
    };
    for (const auto& c : cases) {
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.bits;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        ASSERT_TRUE(SetCommState(port, &dcb)) << c.baud;
        const termios t = peer_view();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.cstopb) << c.baud;
    }
    DCB read_back;
    ASSERT_TRUE(GetCommState(port, &read_back));
    // The read-back shows the last case applied: 19200 baud with odd parity.
    EXPECT_EQ(read_back.BaudRate, 19200u);
    EXPECT_EQ(read_back.Parity, ODDPARITY);

    // 12345 is not a standard rate, so the state is refused and the port keeps 19200.
    dcb.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(port, &dcb));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(GetCommState(port, &read_back));
    EXPECT_EQ(read_back.BaudRate, 19200u) << "a refused state changes nothing";
}

TEST_F(SerialPort, SilentPeerEndsAReadAtTheTotalTimeout) {
    // With a 10 ms multiplier and a 200 ms constant, a 1-byte read may take 10 × 1 + 200 = 210 ms.
    // With no byte arriving, it succeeds empty after at least 205 ms.
    timeouts({10, 10, 200, 0, 0});
    BYTE b[4];
    // n starts at 9 so the read must write the 0 itself.
    DWORD n = 9;
    const auto start = steady_clock::now();
    EXPECT_TRUE(ReadFile(port, b, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_GE(ms_since(start), 205);
}

TEST_F(SerialPort, IntervalTimeoutEndsAReadAfterAGap) {
    // Interval 30 ms, total 5000 ms: the 300 ms pause after bytes 1 and 2 exceeds the interval.
    // The read therefore returns those 2 bytes without the later 7.
    timeouts({30, 0, 5000, 0, 0});
    std::thread peer([&] {
        peer_sends({1, 2});
        std::this_thread::sleep_for(milliseconds(300));
        peer_sends({3, 4, 5, 6, 7, 8, 9});
    });
    BYTE b[9] = {};
    DWORD n = 0;
    const auto start = steady_clock::now();
    EXPECT_TRUE(ReadFile(port, b, 9, &n, nullptr));
    const auto elapsed = ms_since(start);
    peer.join();
    EXPECT_EQ(n, 2u);
    // 2500 ms is half the total timeout, so staying under it shows that the interval, not the
    // total, ended the read.
    EXPECT_LT(elapsed, 2500);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
}

TEST_F(SerialPort, ReadEndsAsSoonAsAllBytesArrived) {
    // No interval and a 5000 ms total: the 2-byte read returns once 2 bytes have come, and the
    // third byte waits for the next read.
    timeouts({0, 0, 5000, 0, 0});
    peer_sends({0xFD, 0x3F, 0x11});
    BYTE b[2] = {};
    DWORD n = 0;
    const auto start = steady_clock::now();
    EXPECT_TRUE(ReadFile(port, b, 2, &n, nullptr));
    EXPECT_EQ(n, 2u);
    EXPECT_LT(ms_since(start), 2500);
    EXPECT_TRUE(ReadFile(port, b, 1, &n, nullptr));
    EXPECT_EQ(b[0], 0x11);
}

TEST_F(SerialPort, WritesReachThePeerAndPurgeDropsInput) {
    const BYTE out[3] = {0x21, 0x06, 0x80};
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(port, out, 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    BYTE got[3] = {};
    ASSERT_EQ(read(master, got, 3), 3);
    EXPECT_EQ(got[2], 0x80);

    peer_sends({9, 9, 9});
    // The pause lets the peer's bytes reach the port's input before the purge drops them; the 100
    // ms timeout then ends the read empty.
    std::this_thread::sleep_for(milliseconds(50));
    ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    timeouts({0, 0, 100, 0, 0});
    BYTE b = 0;
    EXPECT_TRUE(ReadFile(port, &b, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
}

// A pseudo-terminal has no modem lines. DTR and RTS calls still succeed, the unknown code 99
// fails, and the modem status reads as 0.
TEST_F(SerialPort, DeviceWithoutModemLinesAcceptsLineCallsAndReportsNoStatus) {
    EXPECT_TRUE(EscapeCommFunction(port, SETDTR));
    EXPECT_TRUE(EscapeCommFunction(port, CLRRTS));
    EXPECT_FALSE(EscapeCommFunction(port, 99));
    DWORD status = 0xFF;
    ASSERT_TRUE(GetCommModemStatus(port, &status));
    EXPECT_EQ(status, 0u);
}

TEST_F(SerialPort, ReadFailsOnceThePeerHasGone) {
    // Set to -1 so TearDown does not close it a second time.
    close(master);
    master = -1;
    timeouts({0, 0, 500, 0, 0});
    BYTE b = 0;
    DWORD n = 0;
    // With the peer gone, the read fails rather than returning TRUE with zero bytes like the
    // silent-peer read.
    EXPECT_FALSE(ReadFile(port, &b, 1, &n, nullptr));
}

TEST(ComPortNames, MapKernelNamesToFixedNumbers) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com32", "/dev/ttyS31"},
        {"COM33", "/dev/ttyUSB0"},
        {"COM144", "/dev/ttyUSB111"},
        {"COM145", "/dev/ttyACM0"},
        {"COM256", "/dev/ttyACM111"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"COM257", ""},
        {"COM0", ""},
        {"COM01", ""},
        {"LPT1", ""},
        {"COM", ""},
        {"COM1x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::win32::com_port_path(c.name), c.path) << c.name;
}

TEST(ComPortNames, ListsPresentDevicesInOrder) {
    namespace fs = std::filesystem;
    const tvx::test::temp_folder folder;
    const fs::path& root = folder.path();
    // Only ttyS0, ttyUSB0 and ttyACM2 count. ttyS1's type file holds 0, tty0 and console are
    // outside the ranges, and ttyUSB200 has no COM number. ttyACM2 becomes COM145 + 2 = COM147.
    for (const char* entry : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM2", "tty0", "console", "ttyUSB200"})
        fs::create_directories(root / entry);
    std::ofstream(root / "ttyS0" / "type") << "4\n";
    std::ofstream(root / "ttyS1" / "type") << "0\n"; // no UART behind it
    tvx::win32::set_serial_device_root(root.string());
    const auto names = tvx::win32::com_port_names();
    // Puts the root back to /sys/class/tty so later tests read the real device list.
    tvx::win32::set_serial_device_root("/sys/class/tty");
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM33", "COM147"}));
}
