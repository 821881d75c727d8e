/*
 * Runs one teardown check over four ways a run can fail: two on the test-signal device and two on
 * a scripted V4L2 node. Each FailedRun opens a device and plants its fault. The shared test then
 * plays, expects the object to count as active anyway, tears it down with uninit, and expects
 * active, opened and video-signal all to be false. It also expects that a later play leaves the
 * object inactive. RunFailureTest installs the scripted V4L2 I/O only in the V4L2 cases and clears
 * it after the fixture's own teardown.
 */
#include "capture_fixture.h"

#include "platform/dshow/v4l2_io.h"
#include "tests/platform/dshow/scripted_v4l2.h"

#include <cerrno>
#include <functional>
#include <memory>

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;
using tvx::dshow::TestSignalDevice;
using tvx::dshow::testing::ScriptedNode;
using tvx::dshow::testing::ScriptedV4l2;

// Declared ahead so that FailedRun's function can take a RunFailureTest& before the class is
// defined.
class RunFailureTest;

struct FailedRun {
    const char* name;
    // Opens a device on the object and readies the fault that makes the next run fail.
    std::function<void(RunFailureTest&)> prepare;
};

class RunFailureTest : public CaptureTest, public ::testing::WithParamInterface<FailedRun> {
public:
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // returning void.
    TestSignalDevice& open_test_signal(const TestSignalConfig& c) {
        auto device = add_device(c);
        EXPECT_TRUE(video->open(nullptr));
        return *device;
    }
    // The scripted I/O holds just the one node. It is installed before the system device list is
    // rebuilt, so open(nullptr) finds that node. The io member keeps it alive behind the returned
    // reference.
    ScriptedV4l2& open_v4l2(const ScriptedNode& node) {
        io = std::make_shared<ScriptedV4l2>(std::vector<ScriptedNode>{node});
        tvx::dshow::set_v4l2_io(io);
        tvx::dshow::list_system_devices(true, false);
        EXPECT_TRUE(video->open(nullptr));
        return *io;
    }

protected:
    // The fixture's teardown runs first, so the object is torn down while the scripted I/O is
    // still installed.
    void TearDown() override {
        CaptureTest::TearDown();
        tvx::dshow::set_v4l2_io(nullptr);
    }
    std::shared_ptr<ScriptedV4l2> io;
};

TEST_P(RunFailureTest, TeardownLeavesEveryFlagButBusyFalse) {
    GetParam().prepare(*this);
    ASSERT_TRUE(video->isopened());
    video->play();
    ASSERT_TRUE(video->isactive()); // a run counts as started whatever the graph did
    video->uninit();
    EXPECT_FALSE(video->isactive());
    EXPECT_FALSE(video->isopened());
    EXPECT_FALSE(video->isvideosignal());
    video->play(); // a torn-down object does not run
    EXPECT_FALSE(video->isactive());
}

// configure edits a default config before the device is added, and after_open acts on the opened
// device, for example to unplug it. Both are captured by value, so the returned FailedRun does not
// depend on this call's arguments.
FailedRun test_signal(const char* name, std::function<void(TestSignalConfig&)> configure,
                      std::function<void(TestSignalDevice&)> after_open) {
    return {name, [configure, after_open](RunFailureTest& t) {
                TestSignalConfig c;
                configure(c);
                after_open(t.open_test_signal(c));
            }};
}

// The V4L2 counterpart: configure edits a default node before it is scripted, and after_open acts
// on the scripted I/O once the object has opened it.
FailedRun v4l2(const char* name, std::function<void(ScriptedNode&)> configure,
               std::function<void(ScriptedV4l2&)> after_open) {
    return {name, [configure, after_open](RunFailureTest& t) {
                ScriptedNode n;
                configure(n);
                after_open(t.open_v4l2(n));
            }};
}

// The name function gives each instance the case's own name in test output; googletest requires
// these names to use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, RunFailureTest,
    ::testing::Values(test_signal(
                          "TestSignalUnpluggedBeforeTheRun", [](TestSignalConfig&) {},
                          [](TestSignalDevice& d) { d.vanish(); }),
                      test_signal(
                          "TestSignalNeverReachesRunning", [](TestSignalConfig& c) { c.never_runs = true; },
                          [](TestSignalDevice&) {}),
                      v4l2(
                          "V4l2DeviceRefusesToStream", [](ScriptedNode& n) { n.streamon_error = EBUSY; },
                          [](ScriptedV4l2&) {}),
                      v4l2(
                          "V4l2DeviceUnpluggedBeforeTheRun", [](ScriptedNode&) {},
                          [](ScriptedV4l2& io) { io.vanish("/dev/video0"); })),
    [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

} // namespace
