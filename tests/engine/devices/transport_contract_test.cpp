// The contract both byte transports keep, run over each: the serial link over a pseudo-terminal
// (opened as "COM9") and the USB link over a simulated FTDI device. What only one of them has (the
// USB device list and removal notices, the serial port's exclusive open) is tested beside it.

#include "engine/devices/commcontroller.h"
#include "engine/devices/usbcontroller.h"
#include "platform/ftd2xx/virtual_device.h"
#include "platform/win32/comports.h"
#include "tests/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<BYTE>;

// The far end of a link: it answers what the test tells it to and shows what the host did.
class transport_peer {
public:
    // Peers are owned through a unique_ptr to this base, so the virtual destructor is what runs
    // each peer's own cleanup of its override, descriptors or registration.
    virtual ~transport_peer() = default;
    // Returns a new, unopened controller of the transport this peer sits on; the fixture calls it
    // once per test, right after making the peer.
    virtual std::unique_ptr<XController> make_link() const = 0;
    virtual std::string device_name() const = 0;
    // Puts bytes where the host's next read will find them.
    virtual void send(const bytes& data) = 0;
    // What the host wrote, once `count` bytes have come (or what came before the deadline).
    virtual bytes received(std::size_t count) = 0;
    // The line speed as the peer sees it, which shows what the host's set_line really did.
    virtual unsigned baud() const = 0;
    virtual int data_bits() const = 0;
};

// Serves the serial link: the slave end of a pseudo-terminal is mapped to COM port 9, so a
// COMMController opening "COM9" reaches it, while the test reads and writes the master end.
class pty_peer : public transport_peer {
public:
    // openpty fills `name` with the slave's path. A failure throws, which gtest reports as a
    // failed set-up.
    pty_peer() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        tvx::win32::set_com_port_override(com_number, name);
    }
    // An empty path removes the COM9 mapping before both ends are closed, so no later test opens a
    // stale descriptor.
    ~pty_peer() override {
        tvx::win32::set_com_port_override(com_number, "");
        ::close(master_);
        ::close(slave_);
    }
    std::unique_ptr<XController> make_link() const override { return std::make_unique<COMMController>(); }
    std::string device_name() const override { return "COM9"; }
    // A short write fails the test at once, since a later expectation would otherwise wait for
    // bytes that never went.
    void send(const bytes& data) override {
        ASSERT_EQ(::write(master_, data.data(), data.size()), ssize_t(data.size()));
    }
    // Each try polls the master without blocking and reads at most 64 bytes; wait_for repeats
    // until `count` bytes have come or its deadline passes, so the result may be shorter than
    // asked.
    bytes received(std::size_t count) override {
        bytes got;
        tvx::test::wait_for([&] {
            pollfd p{master_, POLLIN, 0};
            BYTE buffer[64];
            if (::poll(&p, 1, 0) == 1) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) got.insert(got.end(), buffer, buffer + n);
            }
            return got.size() >= count;
        });
        return got;
    }
    // The host sets the line on the slave and the master reports the same termios; any speed other
    // than 9600 or 115200 reads as 0.
    unsigned baud() const override {
        termios t{};
        ::tcgetattr(master_, &t);
        return cfgetospeed(&t) == B9600 ? 9600 : cfgetospeed(&t) == B115200 ? 115200 : 0;
    }
    // Only 8 data bits are told apart; any other size gives 0.
    int data_bits() const override {
        termios t{};
        ::tcgetattr(master_, &t);
        return (t.c_cflag & CSIZE) == CS8 ? 8 : 0;
    }

private:
    // Must match the "COM9" that device_name returns.
    static constexpr int com_number = 9;
    int master_ = -1, slave_ = -1;
};

// A simulated FTDI device that says only what the test gives it.
class raw_device : public tvx::ftd2xx::virtual_device {
public:
    // Also the name the host opens the USB device by.
    static constexpr const char* description = "USB Test Peer";
    raw_device() : virtual_device(description) {}
    // The data is queued while the device's lock from hold() is held.
    void send(const bytes& data) {
        auto lock = hold();
        reply(data);
    }

protected:
    // Host bytes are ignored, so the device answers only what send gives it; what the host wrote
    // is still seen through received().
    void on_byte(BYTE) override {}
};

// Serves the USB link: the simulated device is registered for exactly the peer's life.
class ftdi_peer : public transport_peer {
public:
    ftdi_peer() : device_(std::make_shared<raw_device>()) { tvx::ftd2xx::register_device(device_); }
    ~ftdi_peer() override { tvx::ftd2xx::unregister_device(device_); }
    std::unique_ptr<XController> make_link() const override { return std::make_unique<USBController>(); }
    std::string device_name() const override { return raw_device::description; }
    void send(const bytes& data) override { device_->send(data); }
    // Returns everything the device has received so far, which can be more than `count` or, at the
    // deadline, fewer.
    bytes received(std::size_t count) override {
        tvx::test::wait_for([&] { return device_->received().size() >= count; });
        return device_->received();
    }
    // The line settings the host last applied to the simulated device.
    unsigned baud() const override { return device_->line().BaudRate; }
    int data_bits() const override { return device_->line().ByteSize; }

private:
    std::shared_ptr<raw_device> device_;
};

// One parameter row: how to make the peer, and what the link and its reports are expected to say
// for that transport.
struct transport_kind {
    const char* name;
    std::function<std::unique_ptr<transport_peer>()> make_peer;
    const char* type_name;
    // The value link->kind() must return: 1 for serial, 2 for USB.
    BYTE kind;
    bool has_dsr;         // a pseudo-terminal has no DSR, a converter raises it
    const char* get_call; // how the line state is read and written, as reports name it
    const char* set_call;
};

// gtest uses this to print a failing parameter by its name.
void PrintTo(const transport_kind& kind, std::ostream* out) {
    *out << kind.name;
}

class Transport : public ::testing::TestWithParam<transport_kind> {
protected:
    // Each test gets a fresh peer and a link that has not been opened.
    void SetUp() override {
        peer = GetParam().make_peer();
        link = peer->make_link();
    }
    // set_line runs only when open succeeded; 9600 with both other arguments 0 gives the 8-bit
    // line the peers check.
    bool open_with_line() { return link->open(peer->device_name().c_str()) && link->set_line(9600, 0, 0); }
    // Milliseconds a failed read of n bytes from a silent peer lasts.
    long silent_read_ms(DWORD n) {
        std::vector<BYTE> buffer(n);
        // Seeded with 99 so that the expected 0 proves the failed read wrote the count.
        DWORD count = 99;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(link->read(buffer.data(), n, &count));
        EXPECT_EQ(count, 0u);
        return long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }

    // Declared before `link`, so the link is destroyed first and closes while its peer still
    // exists.
    std::unique_ptr<transport_peer> peer;
    std::unique_ptr<XController> link;
};

// A fresh link reports 115200 before any line is set.
TEST_P(Transport, CountsAsOpenOnlyOnceTheLineIsSet) {
    EXPECT_STREQ(link->type_name(), GetParam().type_name);
    EXPECT_EQ(link->kind(), GetParam().kind);
    EXPECT_EQ(link->baud(), 115200);
    ASSERT_TRUE(link->open(peer->device_name().c_str()));
    EXPECT_TRUE(link->handle_valid());
    EXPECT_FALSE(link->is_open());
    // Bytes move on the valid handle before the line is set, but a paced write needs an open line.
    const BYTE enq = 0x05;
    DWORD n = 9;
    EXPECT_FALSE(link->write(&enq, 1, &n));
    // Turning pacing off lets the write go before the line is set, which the first, paced write
    // could not.
    link->set_pacing(false, 0);
    ASSERT_TRUE(link->write(&enq, 1, &n));
    EXPECT_EQ(peer->received(1), bytes{enq});
    ASSERT_TRUE(link->set_line(9600, 0, 0));
    EXPECT_TRUE(link->is_open());
    EXPECT_EQ(link->baud(), 9600);
    EXPECT_EQ(peer->baud(), 9600u);
    EXPECT_EQ(peer->data_bits(), 8);
    EXPECT_TRUE(link->dtr_control()) << "the line enables DTR";
    EXPECT_TRUE(link->rts_control()) << "the line enables RTS";
    link->close();
    EXPECT_FALSE(link->is_open());
    EXPECT_FALSE(link->handle_valid());
}

TEST_P(Transport, BytesGoBothWaysAndAShortReadCountsWhatCame) {
    ASSERT_TRUE(open_with_line());
    link->set_pacing(false, 0);
    const BYTE out[2] = {0xFE, 0xA1};
    DWORD n = 0;
    ASSERT_TRUE(link->write(out, 2, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(peer->received(2), (bytes{0xFE, 0xA1}));

    peer->send({0xFD});
    // With one byte waiting, a read of 12 runs into its time-out and must still count the byte
    // that came.
    link->set_timeouts(10, 1, 50, 0, 0);
    BYTE in[12] = {};
    EXPECT_FALSE(link->read(in, 12, &n)) << "fewer bytes than asked";
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(in[0], 0xFD);
}

TEST_P(Transport, ASilentPeerCostsTheWholeReadTimeOut) {
    ASSERT_TRUE(open_with_line());
    ASSERT_TRUE(link->set_timeouts(10, 10, 300, 10, 10));
    // Two bytes: 10 * 2 + 300 ms, not the write time-out.
    EXPECT_GE(silent_read_ms(2), 310);
}

// reopen must bring back the name, the 9600 line and the 300 ms read time-out from before close;
// the silent read shows the time-out was applied again.
TEST_P(Transport, ReopenSetsTheStoredLineAndTimeOutsAgain) {
    ASSERT_TRUE(open_with_line());
    ASSERT_TRUE(link->set_timeouts(10, 10, 300, 10, 10));
    link->close();
    ASSERT_TRUE(link->reopen());
    EXPECT_TRUE(link->is_open());
    EXPECT_EQ(link->device_name(), peer->device_name());
    EXPECT_EQ(peer->baud(), 9600u);
    EXPECT_GE(silent_read_ms(2), 310);
}

TEST_P(Transport, PacedWritesGoOnlyWhileDsrIsOn) {
    ASSERT_TRUE(open_with_line());
    const BYTE out[3] = {1, 2, 3};
    DWORD n = 9;
    // A new transport paces by DSR: the pseudo-terminal never raises it, so the write fails with a
    // count of 0, while the simulated converter lets all 3 bytes through.
    EXPECT_EQ(link->write(out, 3, &n), GetParam().has_dsr); // pacing is on for a new transport
    EXPECT_EQ(n, GetParam().has_dsr ? 3u : 0u);
    if (GetParam().has_dsr) {
        EXPECT_EQ(peer->received(3), (bytes{1, 2, 3}));
    }
}

TEST_P(Transport, WithoutADeviceEveryCallFailsCleanly) {
    const std::string longest(XController::name_size - 1, 'n');
    // A name of name_size characters leaves no room for the terminator and is refused; name_size -
    // 1 is the longest accepted.
    EXPECT_FALSE(link->open(std::string(XController::name_size, 'n').c_str()));
    EXPECT_FALSE(link->open(nullptr));
    EXPECT_FALSE(link->open(longest.c_str())) << "no such device";
    // The name is kept even though no device answered to it.
    EXPECT_EQ(link->device_name(), longest);
    EXPECT_FALSE(link->set_line(9600, 0, 0));
    EXPECT_FALSE(link->is_open());
    EXPECT_FALSE(link->set_timeouts(10, 10, 1000, 10, 10));
    BYTE b = 0;
    DWORD n = 9;
    EXPECT_FALSE(link->read(&b, 1, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(link->write(&b, 1, &n));
    EXPECT_EQ(link->modem_status(), 0u);
}

// Each control is read back after being set, checking that changing one leaves the other as it
// was.
TEST_P(Transport, DtrAndRtsControlAreSetEachOnItsOwn) {
    ASSERT_TRUE(open_with_line());
    link->set_rts_control(RTS_CONTROL_DISABLE);
    EXPECT_FALSE(link->rts_control());
    EXPECT_TRUE(link->dtr_control()) << "DTR keeps the line's setting";
    link->set_dtr_control(DTR_CONTROL_DISABLE);
    EXPECT_FALSE(link->dtr_control());
    link->set_rts_control(RTS_CONTROL_ENABLE);
    EXPECT_TRUE(link->rts_control());
    EXPECT_FALSE(link->dtr_control());
}

TEST_P(Transport, ALineStateThatCannotBeReadOrWrittenIsReported) {
    // The open fails, so each control call's read and write of the line state fails and is
    // reported.
    link->open("nothing here");
    tvx::test::report_capture reports;
    link->set_dtr_control(DTR_CONTROL_ENABLE);
    link->set_rts_control(RTS_CONTROL_DISABLE);
    const auto texts = reports.texts_of(GetParam().type_name);
    const std::string on = std::string(" on \"nothing here\" failed in ");
    // Per call, the read is reported before the write; texts are compared by prefix, since a
    // report may add more after the method name.
    const std::vector<std::string> calls = {
        GetParam().get_call + on + "set_dtr_control",
        GetParam().set_call + on + "set_dtr_control",
        GetParam().get_call + on + "set_rts_control",
        GetParam().set_call + on + "set_rts_control",
    };
    ASSERT_EQ(texts.size(), calls.size()) << ::testing::PrintToString(texts);
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(texts[i].rfind(calls[i], 0), 0u) << texts[i];
}

// Every Transport test runs once per link; the name generator makes the suffix Serial or Usb.
INSTANTIATE_TEST_SUITE_P(
    BothLinks, Transport,
    ::testing::Values(transport_kind{"Serial", [] { return std::make_unique<pty_peer>(); }, "COMMController",
                                     1, false, "GetCommState", "SetCommState"},
                      transport_kind{"Usb", [] { return std::make_unique<ftdi_peer>(); }, "USBController", 2,
                                     true, "FT_W32_GetCommState", "FT_W32_SetCommState"}),
    [](const ::testing::TestParamInfo<transport_kind>& info) { return std::string(info.param.name); });

} // namespace
