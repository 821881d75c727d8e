// What only the serial transport has, over a pseudo-terminal peer opened as "COM9": an exclusive
// port that the port list shows. What both transports keep is in transport_contract_test.cpp.

#include "engine/devices/commcontroller.h"
#include "platform/win32/comports.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <string>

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
