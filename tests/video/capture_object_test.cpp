/*
 * Exercises the capture object against the test-signal devices the fixture installs. Each test
 * adds devices, drives open, play, stop, the mode switches or teardown, and then checks three
 * things: the log lines the object wrote, the filter names left in the graph, and how many filters
 * each device still holds alive. Ordered log checks go through log_has_in_order. A bare new_log()
 * call is used to drop the lines written so far, so that the next new_log() holds only the step
 * being measured. Some tests call the pin helpers directly on a filter created from the device
 * category, outside any graph.
 */
#include "capture_fixture.h"

#include <algorithm>

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;

// Linear search over the whole list; an empty list gives false.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// When s is shorter than prefix, compare measures all of s against the longer prefix, which cannot
// be equal, so "ab" with prefix "abc" gives false rather than reading past the end.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Every other field keeps the default of a value-initialised TestSignalConfig, so only the
// friendly name differs from TestSignalConfig{}.
TestSignalConfig named(const char16_t* name) {
    TestSignalConfig c;
    c.name = name;
    return c;
}

TEST_F(CaptureTest, OpenLogsEachStepAndTeardownReleasesEverything) {
    add_device(named(u"Cam"));
    // With the switch on, open builds the chain through the Smart Tee and the decompressor, which
    // is why the teardown lines below remove those filters and no overlay.
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    // Open alone leaves the graph stopped: the object is opened but not active until play.
    EXPECT_TRUE(video->isopened());
    EXPECT_FALSE(video->isactive());
    // In both logged size requests in these tests the height is three quarters of the width (352 →
    // 264 here, 640 → 480 in the settings tests), while the stream itself stays at the device's
    // 640x480 YUY2.
    EXPECT_TRUE(log_has_in_order({
        "cvideo class created",
        "connecting to 'any' device",
        "objects utilization",
        "initialization... ok",
        "open 'any'",
        "Graph Tree",
        "filterlist",
        "*capture_dev",
        "open 'Smart Tee'",
        "open 'SampleGrabber'",
        "open 'Null Renderer'",
        "set captureframe size: 352 x 264",
        "current stream format: 640x480x16:YUY2",
        "successfull connected to 'Cam' ",
    }));
    // While opening, the stored size goes to the pin unmatched; the device refuses 352 x 264.
    bool refused = false;
    // The || keeps refused true once any format line other than the plain tab-ok one has been
    // seen, so later lines cannot clear it.
    for (const auto& m : all_messages)
        refused = refused || (starts_with(m, "set format to AMStreamConfig... ") &&
                              m != "set format to AMStreamConfig... \tok");
    EXPECT_TRUE(refused);
    video->play();
    EXPECT_TRUE(video->isactive());
    // Releasing runs the whole teardown synchronously; video is cleared so nothing later in the
    // test or fixture touches the released object.
    CVIDEO::release(video);
    video = nullptr;
    // Filters are removed from the graph in the order listed, before the autocreated ones are
    // destroyed.
    EXPECT_TRUE(log_has_in_order({
        "play stream...",
        "Graph Tree",
        "objects utilization",
        "stop videostream",
        "remove from graph: *AVI Decompressor... \tok",
        "remove from graph: *null_renderer... \tok",
        "remove from graph: *samplegrabber... \tok",
        "remove from graph: *smart_tee... \tok",
        "destoy autocreated filters",
    }));
    // Only the text up to and including '=' is kept, so reference counts that vary drop out:
    // "destroy pGraph: refs=0" becomes "destroy pGraph: refs=". A line without '=' would give npos
    // + 1 == 0 and an empty string.
    std::vector<std::string> destroyed;
    for (const auto& m : all_messages)
        if (starts_with(m, "destroy p")) destroyed.push_back(m.substr(0, m.find('=') + 1));
    EXPECT_EQ(destroyed, (std::vector<std::string>{"destroy pVideoWindow: refs=", "destroy pCrossbar: refs=",
                                                   "destroy pGrabber: refs=", "destroy pMediaControl: refs=",
                                                   "destroy pBuilder: refs=", "destroy pGraph: refs="}));
    // The destruction line must be the very last message, after every interface has been
    // destroyed.
    EXPECT_EQ(all_messages.back(), "cvideo class destroyed");
}

// With no device added and no open, the lines since creation are exactly these three, in this
// order.
TEST_F(CaptureTest, ObjectNeverOpenedOnlyLogsItsLife) {
    CVIDEO::release(video);
    video = nullptr;
    EXPECT_EQ(new_log(), (std::vector<std::string>{"cvideo class created", "objects utilization",
                                                   "cvideo class destroyed"}));
}

TEST_F(CaptureTest, ChainWithoutPreviewPinUsesTheTeeAndTheDecompressor) {
    add_device(TestSignalConfig{});
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    // Filters in the graph carry the names shown in the log, each with a leading '*'.
    auto names = filters_in_graph();
    for (const char* name :
         {"*capture_dev", "*smart_tee", "*samplegrabber", "*null_renderer", "*AVI Decompressor"})
        EXPECT_TRUE(contains(names, name)) << name;
    EXPECT_FALSE(contains(names, "*overlay"));
    EXPECT_FALSE(contains(names, "*Deinterlace"));
    // BuildGraph writes the tree as log lines; they are compared as whole strings including
    // indentation, so any change to how the tree is drawn fails these checks.
    video->BuildGraph();
    auto tree = new_log();
    EXPECT_TRUE(contains(tree, " |   +- *capture_dev.Capture -> *smart_tee.Input")) << "capture branch";
    EXPECT_TRUE(contains(tree, " |   |   +- *smart_tee.Capture -> *samplegrabber.Input"));
}

// Without the preview switch the overlay mixer stays in the graph, the decompressor is not added,
// and the chain comes from pGraph->Render.
TEST_F(CaptureTest, ChainWithPreviewPinKeepsTheOverlayMixer) {
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    auto names = filters_in_graph();
    EXPECT_TRUE(contains(names, "*overlay"));
    EXPECT_FALSE(contains(names, "*AVI Decompressor"));
    EXPECT_TRUE(log_has_in_order({"pGraph->Render() ... \tok"}));
}

// A video-port pin is rendered before the grabber is created, and the overlay is kept even though
// the preview switch asks for the tee chain.
TEST_F(CaptureTest, VideoPortPinIsRenderedWhateverThePreviewSwitch) {
    TestSignalConfig c;
    c.vp_pin = true;
    add_device(c);
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_TRUE(log_has_in_order({"pGraph->Render( VP )... \tok", "create ISampleGrabber"}));
    EXPECT_TRUE(contains(filters_in_graph(), "*overlay"));
}

// Two devices share the friendly name "Cam" so that a bare name and a numbered name can pick
// different ones. Each case's devname is the string passed in, or the friendly name when the name
// is null.
TEST_F(CaptureTest, DeviceNamesSelectByPositionAndFriendlyName) {
    auto first = add_device(named(u"Cam"));
    auto second = add_device(named(u"Cam"));
    auto other = add_device(named(u"Other"));
    struct {
        const char16_t* name;
        std::shared_ptr<tvx::dshow::TestSignalDevice> opened;
        std::u16string devname;
    } cases[] = {
        {nullptr, first, u"Cam"},        {u"Cam", first, u"Cam"},     {u"2:Cam", second, u"2:Cam"},
        {u"3:Other", other, u"3:Other"}, {u"0:Cam", first, u"0:Cam"}, {u"Other", other, u"Other"},
    };
    for (const auto& c : cases) {
        // ASSERT ends the test at the first open that fails, so later cases never run against a
        // closed object.
        ASSERT_TRUE(video->open(c.name)) << (c.name ? "named" : "null");
        for (const auto& d : devices)
            EXPECT_EQ(d->live_filters(), d == c.opened ? 1 : 0);
        EXPECT_EQ(std::u16string(video->get_devname()), c.devname);
    }
    // A number with no name and a name differing only in letter case both fail. After the failed
    // opens the object reports closed, though the last good case had opened it.
    EXPECT_FALSE(video->open(u"2:"));
    EXPECT_FALSE(video->open(u"cam"));
    EXPECT_FALSE(video->isopened());
    EXPECT_TRUE(log_has_in_order({"open '2:'", "object not found", "connecting is failed"}));
}

// Enumeration numbers devices from 1 and keeps non-ASCII friendly names unchanged; an entry of the
// list can be passed straight to open.
TEST_F(CaptureTest, DeviceListNumbersEveryDevice) {
    add_device(named(u"Cam"));
    add_device(named(u"\u041A\u0430\u043C\u0435\u0440\u0430")); // "Камера"
    auto* list = video->Enum_CaptureDevices();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(*list->at(0), u"1:Cam");
    EXPECT_EQ(*list->at(1), u"2:\u041A\u0430\u043C\u0435\u0440\u0430");
    EXPECT_TRUE(list->ready);
    ASSERT_TRUE(video->open(list->at(1)->c_str()));
    EXPECT_EQ(devices[1]->live_filters(), 1);
}

// With no capture device at all, enumeration gives null rather than an empty list, and open fails
// after logging the enumerator failure.
TEST_F(CaptureTest, NoDevicesAtAll) {
    EXPECT_EQ(video->Enum_CaptureDevices(), nullptr);
    EXPECT_FALSE(video->open(nullptr));
    EXPECT_TRUE(log_has_in_order({"enumerate videocapture devices", "create IEnumMoniker is failed",
                                  "create IEnumMoniker... failed", "connecting is failed"}));
}

// A device without a crossbar is refused at open; play on the unopened object then leaves it
// inactive.
TEST_F(CaptureTest, DeviceWithoutCrossbarIsRefused) {
    TestSignalConfig c;
    c.crossbar = false;
    add_device(c);
    EXPECT_FALSE(video->open(nullptr));
    EXPECT_FALSE(video->isopened());
    video->play();
    EXPECT_FALSE(video->isactive());
    new_log();
    bool refused = false;
    for (const auto& m : all_messages)
        refused = refused || starts_with(m, "query interface IAMCrossbar... ");
    EXPECT_TRUE(refused);
}

// A moniker whose bind fails makes open fail, and the bind attempt is logged with its result.
TEST_F(CaptureTest, DeviceThatCannotBeBoundIsRefused) {
    TestSignalConfig c;
    c.bind_fails = true;
    add_device(c);
    EXPECT_FALSE(video->open(nullptr));
    new_log();
    bool logged = false;
    for (const auto& m : all_messages)
        logged = logged || starts_with(m, "bind to object... ");
    EXPECT_TRUE(logged);
}

// The first graph is torn down inside the second open: after "connecting to 'B'" is logged, but
// before the new initialisation. Only B's device keeps a live filter.
TEST_F(CaptureTest, OpeningAgainTearsTheFirstGraphDown) {
    auto first = add_device(named(u"A"));
    auto second = add_device(named(u"B"));
    ASSERT_TRUE(video->open(u"A"));
    new_log();
    ASSERT_TRUE(video->open(u"B"));
    EXPECT_EQ(first->live_filters(), 0);
    EXPECT_EQ(second->live_filters(), 1);
    EXPECT_TRUE(log_has_in_order({"connecting to 'B' device", "Graph Tree", "objects utilization",
                                  "remove from graph: *overlay... \tok", "destoy autocreated filters",
                                  "initialization... ok", "open 'B'"}));
}

// A graph that never reaches running is waited on for 500 ms and reported, yet play still logs its
// start and the object counts as active.
TEST_F(CaptureTest, StreamThatNeverRunsIsReportedAndStillCountsAsActive) {
    TestSignalConfig c;
    c.never_runs = true;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    EXPECT_TRUE(log_has_in_order({"warning! stream is not running duration 500ms", "play stream..."}));
    EXPECT_TRUE(video->isactive());
}

// On an object that was never opened, play, stop and pause write nothing at all, so only the
// creation line is there.
TEST_F(CaptureTest, PlayAndStopOnlyActOnAnOpenObject) {
    video->play();
    video->stop();
    video->pause();
    EXPECT_EQ(new_log(), (std::vector<std::string>{"cvideo class created"}));
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    new_log();
    // Stopping a graph that was never played writes no line.
    video->stop(); // already stopped: silent
    EXPECT_TRUE(new_log().empty());
    // The default device reports a video signal only once the graph runs.
    EXPECT_FALSE(video->isvideosignal());
    video->play();
    EXPECT_TRUE(video->isvideosignal());
}

// SwitchPreviewMode returns true only when it rebuilt a running chain. While stopped, the new mode
// is only stored: the overlay stays until the chain is built again.
TEST_F(CaptureTest, SwitchesRebuildOnlyARunningChain) {
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_FALSE(video->SwitchPreviewMode(false)); // unchanged
    EXPECT_FALSE(video->SwitchPreviewMode(true));  // stored while stopped
    EXPECT_TRUE(contains(filters_in_graph(), "*overlay"));
    // Switched back before play, so the chain starts with the overlay and the later switch has
    // something to rebuild.
    video->SwitchPreviewMode(false);
    video->play();
    // On the running chain the switch rebuilds it: the overlay goes, the decompressor comes in,
    // and the object is still active afterwards.
    EXPECT_TRUE(video->SwitchPreviewMode(true));
    auto names = filters_in_graph();
    EXPECT_FALSE(contains(names, "*overlay"));
    EXPECT_TRUE(contains(names, "*AVI Decompressor"));
    EXPECT_TRUE(video->isactive());
    EXPECT_TRUE(video->SwitchOverlayMode(true));
    EXPECT_FALSE(contains(filters_in_graph(), "*overlay"));
}

// The cases show how find_pin resolves a pin. Names match ignoring letter case. A null name gives
// the first output pin. Direction -1 searches either direction. A pin of the wrong direction or a
// name the filter lacks gives null.
TEST_F(CaptureTest, PinSearchByNameOrCategoryIgnoringCase) {
    add_device(TestSignalConfig{});
    auto entries = tvx::dshow::list_category(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(entries.size(), 1u);
    IBaseFilter* filter = nullptr;
    ASSERT_TRUE(SUCCEEDED(entries[0].create(&filter)));
    struct {
        int direction;
        const char16_t* name;
        const char* found; // "" for none
    } cases[] = {
        {PINDIR_OUTPUT, u"capture", ".Capture"},
        {PINDIR_OUTPUT, u"PREVIEW", ".Preview"},
        {PINDIR_OUTPUT, u"VP", ""},
        {PINDIR_INPUT, u"Capture", ""},
        {PINDIR_OUTPUT, nullptr, ".Capture"},
        {-1, u"preview", ".Preview"},
    };
    for (const auto& c : cases) {
        // Each returned pin carries a reference that the loop releases.
        IPin* pin = video->find_pin(filter, c.direction, c.name);
        EXPECT_EQ(std::string(pin ? video->pinname(pin) : ""), c.found);
        if (pin) pin->Release();
    }
    // One library-wide text for every pin name: callers copy it before the next call.
    IPin* a = video->find_Opin(filter, u"Capture");
    IPin* b = video->find_Opin(filter, u"Preview");
    // Copying a's name into a std::string before asking for b's name is what lets the later check
    // of first still see ".Capture".
    std::string first = video->pinname(a);
    EXPECT_STREQ(video->pinname(b), ".Preview");
    EXPECT_EQ(first, ".Capture");
    a->Release();
    b->Release();
    filter->Release();

    // With null pins the pin connection returns 1, while the filter connection returns
    // E_INVALIDARG; both log why they gave up.
    EXPECT_EQ(video->connect2pins(nullptr, nullptr), 1);
    EXPECT_EQ(video->connect2filters(nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_TRUE(log_has_in_order({"connecting: null -> null", "  failed one of pins is null",
                                  "connect filters failed! one of filters is null"}));
}

} // namespace

namespace {

using namespace kolbrin_test;

// enum_video writes three kinds of lines: a header naming the pin, the currently attached type,
// and one "  - " line per media type. Only the first three lines are checked, so anything the
// null-pin call writes comes after them.
TEST_F(CaptureTest, PinMediaTypesAreListed) {
    add_device(tvx::dshow::TestSignalConfig{});
    auto entries = tvx::dshow::list_category(CLSID_VideoInputDeviceCategory);
    IBaseFilter* filter = nullptr;
    ASSERT_TRUE(SUCCEEDED(entries.at(0).create(&filter)));
    IPin* capture = video->find_Opin(filter, u"Capture");
    ASSERT_NE(capture, nullptr);
    new_log();
    video->enum_video(capture);
    video->enum_video(nullptr);
    auto lines = new_log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "enumerate media types for .Capture");
    EXPECT_EQ(lines[1], "now attached: invalid video header:UNKNOWN TYPE"); // not connected
    EXPECT_EQ(lines[2], "  - 640x480x16:YUY2");
    capture->Release();
    filter->Release();
}

// Each configuration is run on its own device: the device is removed and popped from devices after
// each pass, so the next open(nullptr) finds only the new one. uninit must leave that device with
// no live filter before it is removed.
TEST_F(CaptureTest, SignalNeedsARunningDecoderThatIsLocked) {
    tvx::dshow::TestSignalConfig unlocked;
    unlocked.horizontal_locked = false;
    tvx::dshow::TestSignalConfig no_decoder;
    no_decoder.analog_decoder = false;
    for (const auto* c : {&unlocked, &no_decoder}) {
        auto device = add_device(*c);
        ASSERT_TRUE(video->open(nullptr));
        video->play();
        EXPECT_FALSE(video->isvideosignal());
        video->uninit();
        EXPECT_EQ(device->live_filters(), 0);
        tvx::dshow::remove_test_signal_device(device);
        devices.pop_back();
    }
}

} // namespace
