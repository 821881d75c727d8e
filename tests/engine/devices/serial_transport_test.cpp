// What only the serial transport has, over a pseudo-terminal peer opened as "COM9": an exclusive
// port that the port list shows. What both transports keep is in transport_contract_test.cpp.

#include "engine/devices/commcontroller.h"
#include "platform/win32/comports.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The list runs in port order and ends at the first number outside 1..256; the ports before it stay.
TEST_F(SerialTransport, APortNumberOutsideTheRangeEndsTheList) {
    struct listing {
        std::vector<int> extra_ports; // listed beside COM9
        std::vector<std::string> listed;
    };
    const listing cases[] = {
        {{}, {"COM9"}}, {{256}, {"COM9", "COM256"}},         {{257}, {"COM9"}},
        {{0}, {}},      {{12, 257, 300}, {"COM9", "COM12"}},
    };
    // Only the ports given here, whatever this machine has.
    tvx::win32::set_serial_device_root("/nonexistent");
    for (const listing& c : cases) {
        for (int port : c.extra_ports)
            tvx::win32::set_com_port_override(port, "/dev/null");
        COMMController link;
        link.enumerate();
        std::vector<std::string> names;
        while (const DEVNAME* d = link.next_device())
            names.push_back(d->name);
        EXPECT_EQ(names, c.listed) << ::testing::PrintToString(c.extra_ports);
        for (int port : c.extra_ports)
            tvx::win32::set_com_port_override(port, "");
    }
    tvx::win32::set_serial_device_root("/sys/class/tty");
}
