#pragma once
// The test-signal capture device: an analog capture card without hardware. It has a crossbar
// (video tuner, composite and S-video inputs with their audio inputs), the video standards,
// picture properties, and a capture and a preview pin that deliver a moving picture (colour
// bars sliding one step per frame, a frame counter, a box that moves across) at 25 frames a
// second in YUY2, YV12, RGB24 or RGB32, at 640x480 or 720x576. The built-in one is listed
// after every real device; tests add their own with other settings and faults.

#include "platform/dshow/device_interfaces.h"
#include "platform/dshow/registry.h"

#include <memory>
#include <string>
#include <vector>

namespace tvx::dshow {

struct CrossbarInput {
    LONG type;    // PhysicalConnectorType
    LONG related; // index of the related input (video <-> audio), -1 for none
};

struct PictureRange {
    bool offered = true;
    LONG min = 0;
    LONG max = 255;
    LONG step = 1;
    LONG default_value = 128;
    LONG caps = VideoProcAmp_Flags_Manual;
};

struct StreamCapability {
    GUID subtype;
    SIZE min_size;
    SIZE max_size;
    int granularity_x; // 0 marks the capability unusable for size matching
    int granularity_y;
};

struct TestSignalConfig {
    std::u16string name = u"Tarvex test signal";
    bool crossbar = true;
    std::vector<CrossbarInput> inputs = {{PhysConn_Video_Tuner, 3},
                                         {PhysConn_Video_Composite, 4},
                                         {PhysConn_Video_SVideo, 4},
                                         {PhysConn_Audio_Tuner, 0},
                                         {PhysConn_Audio_Line, 1}};
    LONG routed_input = 1;
    bool analog_decoder = true;
    LONG available_standards = 0xFFFFF; // every AnalogVideoStandard but PAL_N_COMBO
    LONG standard = AnalogVideo_PAL_B;
    bool horizontal_locked = true;
    bool proc_amp = true;
    // Brightness, contrast, hue, saturation, sharpness, gamma, colour on, white balance,
    // backlight compensation.
    PictureRange picture[9] = {
        {true, 0, 255, 1, 128, VideoProcAmp_Flags_Manual},  {true, 0, 255, 1, 128, VideoProcAmp_Flags_Manual},
        {true, -128, 127, 1, 0, VideoProcAmp_Flags_Manual}, {true, 0, 255, 1, 128, VideoProcAmp_Flags_Manual},
        {true, 0, 15, 1, 8, VideoProcAmp_Flags_Manual},     {true, 1, 500, 1, 100, VideoProcAmp_Flags_Manual},
        {true, 0, 1, 1, 1, VideoProcAmp_Flags_Manual},      {true, 2800, 6500, 10, 4600, 3},
        {true, 0, 1, 1, 0, VideoProcAmp_Flags_Manual}};
    // Capabilities in GetStreamCaps order; the first one at its maximum size is the format at
    // start.
    std::vector<StreamCapability> capabilities = {{MEDIASUBTYPE_YUY2, {640, 480}, {640, 480}, 1, 1},
                                                  {MEDIASUBTYPE_YUY2, {720, 576}, {720, 576}, 1, 1},
                                                  {MEDIASUBTYPE_YV12, {640, 480}, {640, 480}, 1, 1},
                                                  {MEDIASUBTYPE_YV12, {720, 576}, {720, 576}, 1, 1},
                                                  {MEDIASUBTYPE_RGB24, {640, 480}, {640, 480}, 1, 1},
                                                  {MEDIASUBTYPE_RGB24, {720, 576}, {720, 576}, 1, 1},
                                                  {MEDIASUBTYPE_RGB32, {640, 480}, {640, 480}, 1, 1},
                                                  {MEDIASUBTYPE_RGB32, {720, 576}, {720, 576}, 1, 1}};
    bool preview_pin = true; // an output pin "Preview" of the preview category
    bool vp_pin = false;     // an output pin named "VP"
    int frames_per_second = 25;

    // Faults on demand.
    bool never_runs = false;         // Run leaves the filter short of running for good
    bool no_samples = false;         // runs but delivers nothing
    bool video_info2_format = false; // formats carry a VIDEOINFOHEADER2 block
    bool bind_fails = false;         // the device cannot be opened
};

// A registered test-signal device: its settings and its live state, for tests to steer and
// inspect. Thread-safe.
class TestSignalDevice {
public:
    virtual ~TestSignalDevice() = default;
    virtual const TestSignalConfig& config() const = 0;
    // Unplugs the device: binding fails, a running stream stops delivering, and the device's
    // controls answer E_DEVICE_NOT_CONNECTED.
    virtual void vanish() = 0;
    virtual bool vanished() const = 0;
    // Stops or resumes delivery while running.
    virtual void set_delivering(bool on) = 0;
    virtual long frames_delivered() const = 0;
    // Frames the device dropped, or sent more than a quarter of a period after their time, because
    // its streaming thread was held up: a loaded machine, not the device, is to blame for those.
    virtual long frames_late() const = 0;
    // Capture filters of this device alive right now (0 once every object made is released).
    virtual int live_filters() const = 0;
    virtual LONG current_standard() const = 0;
    virtual LONG routed_input() const = 0;
    virtual LONG picture_value(int property) const = 0;
    virtual LONG picture_flags(int property) const = 0;
};

// Registers a device after the V4L2 devices (and before the built-in one).
std::shared_ptr<TestSignalDevice> add_test_signal_device(const TestSignalConfig& config);
void remove_test_signal_device(const std::shared_ptr<TestSignalDevice>& device);

// Draws frame number n of the test picture in subtype into out (frame_bytes of the size;
// RGB rows bottom-up, YUV rows top-down), as the device delivers it for the given input
// (the picture differs per input) with brightness, contrast and colour at their defaults.
void draw_test_picture(const GUID& subtype, int width, int height, long n, BYTE* out);

} // namespace tvx::dshow
