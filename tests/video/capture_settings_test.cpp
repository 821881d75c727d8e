/*
 * Checks the settings side of the capture object against a single test-signal device. It covers
 * the crossbar's input names and routing, the ParamVideo record read from the device and written
 * back, the analog standard table, and frame size negotiation, whose log lines show which
 * capability was chosen. Every test opens with open(nullptr) before reading or changing anything.
 * While nothing is open, get_capsDevice gives null and set_videopin refuses.
 */
#include "capture_fixture.h"

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;

// The default device's crossbar has five inputs, two of them audio. count_videopin counts all
// five, while the names list holds only the three video ones.
TEST_F(CaptureTest, CrossbarInputsAreNamedAndRouted) {
    auto device = add_device(TestSignalConfig{});
    EXPECT_FALSE(video->set_videopin(1)); // not open
    ASSERT_TRUE(video->open(nullptr));
    ParamVideo* params = video->get_capsDevice();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->inputs.count, 3); // the two audio inputs get no entry
    EXPECT_EQ(*params->inputs.at(0), u"TV tuner");
    EXPECT_EQ(*params->inputs.at(1), u"composite video");
    EXPECT_EQ(*params->inputs.at(2), u"s-video");
    EXPECT_EQ(video->count_videopin(), 5);
    EXPECT_EQ(video->get_videopin(), 1);
    EXPECT_EQ(params->switcher, 1);

    // Routing input 2 reaches the device and reads back as the current pin.
    EXPECT_TRUE(video->set_videopin(2));
    EXPECT_EQ(device->routed_input(), 2);
    EXPECT_EQ(video->get_videopin(), 2);
    // -1 and 5 fall outside the five inputs numbered 0 to 4; both are refused, and the routing
    // stays at 2.
    for (long bad : {-1L, 5L})
        EXPECT_FALSE(video->set_videopin(bad)) << bad;
    EXPECT_EQ(device->routed_input(), 2);
}

// Two audio inputs come first and two video inputs follow, with input 2 routed, so the list
// numbering and the input numbering diverge.
TEST_F(CaptureTest, AudioInputsFirstShortenTheNameList) {
    TestSignalConfig c;
    c.inputs = {{PhysConn_Audio_Line, 2},
                {PhysConn_Audio_Tuner, 3},
                {PhysConn_Video_Composite, 0},
                {PhysConn_Video_Tuner, 1}};
    c.routed_input = 2;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    ParamVideo* params = video->get_capsDevice();
    // Only the two video inputs are named, at positions 0 and 1, yet switcher reads 2, so it
    // cannot be used directly as an index into inputs.
    ASSERT_EQ(params->inputs.count, 2);
    EXPECT_EQ(*params->inputs.at(0), u"composite video");
    EXPECT_EQ(params->switcher, 2); // an input number, not a list position
}

TEST_F(CaptureTest, SettingsRecordReadsAndAppliesTheDevice) {
    auto device = add_device(TestSignalConfig{});
    EXPECT_EQ(video->get_capsDevice(), nullptr);
    ASSERT_TRUE(video->open(nullptr));
    ParamVideo* params = video->get_capsDevice();
    ASSERT_NE(params, nullptr);
    // The device's default ranges and flags are read into the record at open.
    EXPECT_EQ(params->formatvideo, 3); // PAL_B
    EXPECT_EQ(params->brightness.min, 0);
    EXPECT_EQ(params->brightness.max, 255);
    EXPECT_EQ(params->brightness.default_value, 128);
    EXPECT_EQ(params->hue.min, -128);
    EXPECT_EQ(params->white_balance.caps_flags, 3);
    EXPECT_EQ(params->no_overlay.value, 0);

    // What the program does after connecting: SECAM_D, then the brightness.
    params->formatvideo = 11;
    params->brightness.value = 200;
    video->set_capsDevice(params);
    EXPECT_EQ(device->current_standard(), AnalogVideo_SECAM_D);
    EXPECT_EQ(device->picture_value(VideoProcAmp_Brightness), 200);
    EXPECT_EQ(video->get_capsDevice()->brightness.value, 200);

    // 18 is the value that sets no standard, so the device keeps SECAM_D.
    params->formatvideo = 18; // sets no standard
    video->set_capsDevice(params);
    EXPECT_EQ(device->current_standard(), AnalogVideo_SECAM_D);
    // Passing null is part of the call's contract here; nothing is checked after it.
    video->set_capsDevice(nullptr);
}

// A standard that the table has no entry for reads back as 18, the same value that writes nothing.
TEST_F(CaptureTest, StandardOutsideTheTableReadsAsUnknown) {
    TestSignalConfig c;
    c.standard = AnalogVideo_PAL_G;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_EQ(video->get_capsDevice()->formatvideo, 18);
}

TEST_F(CaptureTest, FrameSizeIsNegotiatedAgainstTheCapabilities) {
    add_device(TestSignalConfig{});
    // The requested 575 comes back as 576 in the frame header, so the size is negotiated against
    // the device rather than taken as given.
    video->set_videosize(720, 575); // only stored while no device is open
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    BITMAPINFOHEADER* header = video->GetFrameHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 720);
    EXPECT_EQ(header->biHeight, 576);
    EXPECT_EQ(header->biBitCount, 16);
    new_log();
    // With one argument the height is derived: 640 gives 640 x 480. On a running stream the new
    // format is set and then the stream is played again, so it stays active.
    video->set_videosize(640);
    EXPECT_TRUE(log_has_in_order(
        {"set captureframe size: 640 x 480", "current stream format: 720x576x16:YUY2",
         "   find AM_MEDIA_TYPE: 640 x 480 x 16", "   found: 640 x 480 x 16",
         "set format to AMStreamConfig... \tok", "-- new stream format: 640x480x16:YUY2", "play stream..."}));
    EXPECT_TRUE(video->isactive());
    header = video->GetFrameHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 640);

    // The same size again: the request and the current format, nothing more.
    new_log();
    // When the current format already has the requested size, no format is set and the stream is
    // not restarted.
    video->set_videosize(640);
    EXPECT_EQ(new_log(), (std::vector<std::string>{"set captureframe size: 640 x 480",
                                                   "current stream format: 640x480x16:YUY2"}));
}

TEST_F(CaptureTest, CapabilityMatchingPrefersYuy2AndTheLaterOfEqualScores) {
    // For 640 x 480 an exact RGB24 capability scores 2 + 1 x 1; a YUY2 one that reaches 638 pixels
    // at most scores 0 + 3 x 1, the same.
    const tvx::dshow::StreamCapability rgb24_exact{MEDIASUBTYPE_RGB24, {160, 120}, {720, 576}, 8, 8},
        yuy2_exact{MEDIASUBTYPE_YUY2, {160, 120}, {720, 576}, 8, 8},
        yuy2_narrow{MEDIASUBTYPE_YUY2, {160, 120}, {638, 480}, 2, 2},
        yv12_exact{MEDIASUBTYPE_YV12, {160, 120}, {720, 576}, 8, 8};
    struct {
        const char* name;
        std::vector<tvx::dshow::StreamCapability> capabilities;
        const char* found;
    } cases[] = {
        {"YUY2 beats RGB24 of the same size",
         {rgb24_exact, yuy2_exact, yv12_exact},
         "   found: 640 x 480 x 16"},
        {"equal scores: the later RGB24 wins", {yuy2_narrow, rgb24_exact}, "   found: 640 x 480 x 24"},
        {"equal scores: the later YUY2 wins", {rgb24_exact, yuy2_narrow}, "   found: 638 x 480 x 16"},
    };
    // Each case starts from a fresh object and a fresh device. The size set during open is then
    // the object's initial one rather than the previous case's result, and open(nullptr) can only
    // pick this case's device.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVIDEO::release(video); // a fresh object opens at its first size, not at the last case's
        video = CVIDEO::create();
        TestSignalConfig config;
        config.capabilities = c.capabilities;
        auto device = add_device(config);
        ASSERT_TRUE(video->open(nullptr)); // while opening, the size is set as requested
        new_log();
        video->set_videosize(640);
        std::vector<std::string> found;
        for (const auto& m : new_log())
            if (m.rfind("   found: ", 0) == 0) found.push_back(m);
        EXPECT_EQ(found, std::vector<std::string>{c.found});
        // Uninit and device removal keep the next iteration's open from finding this case's
        // device.
        video->uninit();
        tvx::dshow::remove_test_signal_device(device);
        devices.pop_back();
    }
}

// Neither capability yields a match for 640, so the search logs its fallback line instead of a
// "found" line.
TEST_F(CaptureTest, NoMatchingCapabilityKeepsTheRequest) {
    TestSignalConfig c;
    c.capabilities = {{MEDIASUBTYPE_YV12, {160, 120}, {720, 576}, 8, 8},
                      {MEDIASUBTYPE_YUY2, {160, 120}, {720, 576}, 0, 0}};
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    EXPECT_TRUE(log_has_in_order({"   nothing not found. try default"}));
}

} // namespace
