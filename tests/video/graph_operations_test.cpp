// The capture object's graph operations on their own: adding and removing the library's filters,
// disconnecting pins, pausing an open graph, and the error box.

#include "capture_fixture.h"
#include "platform/win32/messagebox.h"
#include "tests/wait.h"

#include <chrono>
#include <thread>

namespace {

using namespace kolbrin_test;
using namespace std::chrono_literals;

// True only when the named pin exists and ConnectedTo reports a peer. Both references it takes are
// released before returning.
bool connected(CVIDEO* video, IBaseFilter* filter, const char16_t* pin_name) {
    IPin* pin = video->find_pin(filter, -1, pin_name);
    if (!pin) return false;
    IPin* peer = nullptr;
    const bool yes = SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
    if (peer) peer->Release();
    pin->Release();
    return yes;
}

// A graph of the test signal's filter and a sample grabber, connected: the device's "Capture" output
// into the grabber's input.
class ConnectedPair : public CaptureTest {
protected:
    // add_filter fills the null `grabber` slot, which the ASSERT then checks. The final new_log()
    // drops setup's messages, so each test's new_log() holds only its own lines.
    void SetUp() override {
        CaptureTest::SetUp();
        add_device(tvx::dshow::TestSignalConfig{});
        video->init();
        BSTR found = nullptr;
        ASSERT_TRUE(video->find_filter(device, CLSID_VideoInputDeviceCategory, nullptr, found));
        SysFreeString(found);
        video->add_filter(device, u"unused", u"*capture_dev");
        video->add_filter(grabber, u"SampleGrabber", u"*samplegrabber");
        ASSERT_TRUE(grabber);
        ASSERT_TRUE(SUCCEEDED(video->connect2filters(device, grabber, u"Capture", nullptr)));
        ASSERT_TRUE(connected(video, device, u"Capture"));
        new_log();
    }
    // The fixture's own references are released before the base teardown.
    void TearDown() override {
        if (device) device->Release();
        if (grabber) grabber->Release();
        CaptureTest::TearDown();
    }
    IBaseFilter* device = nullptr;
    IBaseFilter* grabber = nullptr;
};

// Adding a filter that is already in the graph disconnects both pins, adds no second copy and logs
// nothing.
TEST_F(ConnectedPair, FilterAlreadyInTheGraphIsOnlyDisconnectedAndAnEmptySlotIsNotRemoved) {
    video->add_filter(grabber, u"SampleGrabber", u"*samplegrabber");
    EXPECT_FALSE(connected(video, device, u"Capture"));
    EXPECT_FALSE(connected(video, grabber, u"Input"));
    EXPECT_EQ(filters_in_graph(), (std::vector<std::string>{"*capture_dev", "*samplegrabber"}));
    EXPECT_TRUE(new_log().empty());

    // remove_filter on a null slot does nothing and logs nothing.
    IBaseFilter* empty = nullptr;
    video->remove_filter(empty);
    EXPECT_TRUE(new_log().empty());

    // Taken out, the slot keeps its filter; adding it again puts that same filter back.
    IBaseFilter* kept = grabber;
    video->remove_filter(grabber);
    EXPECT_EQ(grabber, kept);
    EXPECT_EQ(new_log(), (std::vector<std::string>{"remove from graph: *samplegrabber... \tok"}));
    EXPECT_EQ(filters_in_graph(), (std::vector<std::string>{"*capture_dev"}));
    video->add_filter(grabber, u"SampleGrabber", u"*samplegrabber");
    EXPECT_EQ(grabber, kept);
    EXPECT_EQ(filters_in_graph(), (std::vector<std::string>{"*capture_dev", "*samplegrabber"}));
}

TEST_F(ConnectedPair, DisconnectingTwoPinsFreesBothEnds) {
    IPin* out = video->find_Opin(device, u"Capture");
    IPin* in = video->find_Ipin(grabber, nullptr);
    ASSERT_TRUE(out && in);
    video->disconnect2pins(out, in);
    EXPECT_FALSE(connected(video, device, u"Capture"));
    EXPECT_FALSE(connected(video, grabber, u"Input"));
    // A null pin is not rejected silently: the attempt is logged, followed by "failed one of pins
    // is null".
    video->disconnect2pins(out, nullptr);
    EXPECT_EQ(new_log(), (std::vector<std::string>{
                             "disconnecting: *capture_dev.Capture -> *samplegrabber.Input",
                             "disconnecting: *capture_dev.Capture -> null", "  failed one of pins is null"}));
    out->Release();
    in->Release();
}

// The first pause holds the device; a second pause resumes the graph.
TEST_F(CaptureTest, PauseHoldsAnOpenGraphAndRunsItAgain) {
    auto device = add_device(tvx::dshow::TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    ASSERT_TRUE(tvx::test::wait_for([&] { return device->frames_delivered() >= 2; }));

    video->pause();
    EXPECT_TRUE(log_has_in_order({"pause videostream"}));
    EXPECT_TRUE(video->isactive());
    const long paused_at = device->frames_delivered();
    std::this_thread::sleep_for(300ms); // seven frame periods
    // One more frame is allowed, since it may already have been on its way when the pause came.
    EXPECT_LE(device->frames_delivered(), paused_at + 1) << "a paused device went on delivering";

    video->pause();
    EXPECT_TRUE(log_has_in_order({"pause videostream", "videostream unpaused"}));
    // More than two new frames after the pause are required, so a single late frame does not count
    // as resumed.
    EXPECT_TRUE(tvx::test::wait_for([&] { return device->frames_delivered() > paused_at + 2; }));
    EXPECT_TRUE(video->isactive());
}

// Requests go to the sink, which answers IDOK. A known HRESULT shows its text; an unknown one
// shows "Unknown error" with its hex value.
TEST_F(CaptureTest, ErrorBoxShowsTheResultsText) {
    std::vector<tvx::win32::message_box_request> boxes;
    tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& r) {
        boxes.push_back(r);
        return IDOK;
    });
    video->decode_error(VFW_E_NOT_CONNECTED);
    video->decode_error(long(0x80041234));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The operation cannot be performed because the pins are not connected.");
    EXPECT_EQ(boxes[1].text, "Unknown error 0x80041234.");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "video");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, UINT(MB_OK));
    }
}

} // namespace
