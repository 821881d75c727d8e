/*
 * Drives the V4L2 capture source through a scripted device layer. The fixture installs
 * ScriptedV4l2 nodes in place of real device nodes, lists devices again, and opens a named device
 * into a filter graph the way the capture library does. The tests then check listing, stream
 * capabilities, formats, crossbar routing, analog standards, picture controls and frame delivery.
 * V4l2Stream leaves out the graph and calls V4l2Device directly to check which faults each read
 * reports. Every test calls install before opening anything. TearDown releases the graph objects
 * before it checks that the scripted layer has no open descriptors or mapped buffers left.
 */
#include "graph_fixture.h"
#include "scripted_v4l2.h"

#include "platform/dshow/v4l2_device.h"
#include "tests/report_capture.h"
#include "tests/wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace tvx::dshow::testing {
namespace {

// `io` stays null until install, so TearDown runs its leak checks only in tests that installed
// nodes.
class V4l2 : public ::testing::Test {
protected:
    void SetUp() override { list_system_devices(true, false); }
    // The graph, builder and capture filter are dropped first because they can hold the device
    // open; only after that can open_fds and mapped_buffers be expected to be zero.
    void TearDown() override {
        graph = nullptr;
        builder = nullptr;
        capture = nullptr;
        if (io) {
            EXPECT_EQ(io->open_fds(), 0) << "a device node was left open";
            EXPECT_EQ(io->mapped_buffers(), 0) << "a buffer was left mapped";
        }
        // The scripted layer is removed before the devices are listed again, with the same call
        // the tests use to make installed nodes appear, so the next test starts without them.
        set_v4l2_io(nullptr);
        list_system_devices(true, true);
    }
    // The fault lines the capture source named while the test ran.
    std::vector<std::string> fault_lines() const { return reports.texts_of("v4l2"); }
    // Replaces the device layer with fresh scripted nodes; the nodes appear only after a later
    // list_system_devices or open.
    void install(std::vector<ScriptedNode> nodes) {
        io = std::make_shared<ScriptedV4l2>(std::move(nodes));
        set_v4l2_io(io);
    }
    // The device in a graph with its crossbar, the way the capture library opens it.
    void open(const std::u16string& name) {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                         reinterpret_cast<void**>(graph.put()));
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                         reinterpret_cast<void**>(builder.put()));
        // Looks the device up by the friendly name the listing gave it, so the nodes must already
        // be installed.
        capture = bind_device(name);
        ASSERT_TRUE(capture);
        graph->AddFilter(capture.get(), u"*capture_dev");
        builder->SetFiltergraph(graph.get());
    }
    // Asks the builder for a crossbar upstream of the capture filter; after this call the routing
    // test finds a filter named after the card plus " Crossbar" last in the graph.
    Ptr<IAMCrossbar> crossbar() {
        Ptr<IAMCrossbar> x;
        EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, capture.get(), IID_IAMCrossbar,
                                         reinterpret_cast<void**>(x.put())),
                  S_OK);
        return x;
    }
    Ptr<IAMStreamConfig> config() { return pin(capture.get(), u"Capture").as<IAMStreamConfig>(); }
    // Capture -> grabber, buffering samples.
    Ptr<IBaseFilter> connect_grabber() {
        auto grab = legacy_filter(u"SampleGrabber");
        graph->AddFilter(grab.get(), u"*samplegrabber");
        EXPECT_EQ(graph->Connect(pin(capture.get(), u"Capture").get(), pin(grab.get(), u"Input").get()),
                  S_OK);
        // Buffering is switched on after connecting; GetCurrentBuffer in one_frame and in the
        // quiet-device test depends on it.
        grab.as<ISampleGrabber>()->SetBufferSamples(TRUE);
        return grab;
    }
    // Runs capture -> grabber and returns one frame.
    std::vector<BYTE> one_frame(AM_MEDIA_TYPE* type = nullptr) {
        // Each call connects a new grabber and removes it at the end, which leaves the capture pin
        // free for the next call.
        auto grab = connect_grabber();
        auto sg = grab.as<ISampleGrabber>();
        auto control = graph.as<IMediaControl>();
        control->Run();
        LONG size = 0;
        // Polls until the grabber holds a sample; a GetCurrentBuffer with a null buffer only
        // reports the size in bytes.
        tvx::test::wait_for([&] { return sg->GetCurrentBuffer(&size, nullptr) == S_OK; });
        // A size that is still zero or negative gives an empty frame and no copy.
        std::vector<BYTE> frame(size > 0 ? size : 0);
        if (size > 0) sg->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(frame.data()));
        // Filled only when the caller passes a type, which the caller must then free with
        // FreeMediaType.
        if (type) sg->GetConnectedMediaType(type);
        control->Stop();
        graph->RemoveFilter(grab.get());
        return frame;
    }

    // Collects the reports made while the fixture lives; fault_lines picks out the ones tagged
    // v4l2.
    tvx::test::report_capture reports;
    std::shared_ptr<ScriptedV4l2> io;
    Ptr<IGraphBuilder> graph;
    Ptr<ICaptureGraphBuilder2> builder;
    Ptr<IBaseFilter> capture;
};

// Node a keeps the scripted default path. The metadata-only node and the node that fails to open
// are left out, the non-ASCII card name survives, and the built-in test signal comes last. Listing
// must close every node it opened.
TEST_F(V4l2, NodesAreListedByCardNameInNodeOrderAndUnusableOnesAreLeftOut) {
    ScriptedNode a, b, c, d;
    a.card = "Hauppauge";
    b.path = "/dev/video1";
    b.card = "Metadata";
    b.caps = V4L2_CAP_META_CAPTURE;
    c.path = "/dev/video2";
    c.card = "Busy one";
    c.fails_to_open = true;
    d.path = "/dev/video3";
    d.card = "Камера";
    install({a, b, c, d});
    list_system_devices(true, true);
    EXPECT_EQ(friendly_names(CLSID_VideoInputDeviceCategory),
              (std::vector<std::u16string>{u"Hauppauge", u"Камера", u"Tarvex test signal"}));
    EXPECT_EQ(io->open_fds(), 0);
}

TEST_F(V4l2, ACardNameInBrokenUtf8IsListedWithReplacementCharacters) {
    ScriptedNode n;
    // An overlong "/", then a surrogate: neither may become a character of its own.
    n.card = "Cam\xC0\xAF\xED\xA0\x80";
    install({n});
    list_system_devices(true, true);
    EXPECT_EQ(friendly_names(CLSID_VideoInputDeviceCategory),
              (std::vector<std::u16string>{u"Cam\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", u"Tarvex test signal"}));
}

// Each discrete size becomes one capability with equal minimum and maximum and granularity 1. The
// stepwise BGR24 entry's six numbers are min, max and step for width, then for height: 160..720 by
// 8 and 120..576 by 4.
TEST_F(V4l2, FormatsAndSizesBecomeTheStreamCapabilities) {
    ScriptedNode n;
    n.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {720, 576}}},
                 {V4L2_PIX_FMT_YUV420, {{640, 480}}},
                 {V4L2_PIX_FMT_YVU420, {{320, 240}}},
                 {V4L2_PIX_FMT_MJPEG, {{1280, 720}}},
                 {V4L2_PIX_FMT_BGR24, {}, true, {160, 720, 8, 120, 576, 4}}};
    install({n});
    open(u"USB Video");
    auto c = config();
    ASSERT_TRUE(c);
    int count = 0, size = 0;
    ASSERT_EQ(c->GetNumberOfCapabilities(&count, &size), S_OK);
    // 128 is the size of VIDEO_STREAM_CONFIG_CAPS, the block GetStreamCaps fills at scc.
    EXPECT_EQ(size, 128);
    struct Want {
        GUID subtype;
        LONG minw, minh, maxw, maxh;
        int gx, gy;
    } want[] = {{MEDIASUBTYPE_YUY2, 640, 480, 640, 480, 1, 1},
                {MEDIASUBTYPE_YUY2, 720, 576, 720, 576, 1, 1},
                {MEDIASUBTYPE_YV12, 640, 480, 640, 480, 1, 1},
                {MEDIASUBTYPE_RGB24, 160, 120, 720, 576, 8, 4}};
    // The 320x240 YVU420 size gets no entry of its own; the single YV12 entry carries the 640x480
    // of the first YV12-mapped format.
    ASSERT_EQ(count, 4) << "one YV12 entry for YU12 and YV12, none for MJPEG";
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS scc;
        ASSERT_EQ(c->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&scc)), S_OK);
        EXPECT_EQ(mt->subtype, want[i].subtype) << i;
        EXPECT_EQ(scc.MinOutputSize.cx, want[i].minw) << i;
        EXPECT_EQ(scc.MinOutputSize.cy, want[i].minh) << i;
        EXPECT_EQ(scc.MaxOutputSize.cx, want[i].maxw) << i;
        EXPECT_EQ(scc.MaxOutputSize.cy, want[i].maxh) << i;
        EXPECT_EQ(scc.OutputGranularityX, want[i].gx) << i;
        EXPECT_EQ(scc.OutputGranularityY, want[i].gy) << i;
        DeleteMediaType(mt);
    }
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS scc;
    // An index equal to the count is one past the end and answers S_FALSE, not an error.
    EXPECT_EQ(c->GetStreamCaps(count, &mt, reinterpret_cast<BYTE*>(&scc)), S_FALSE);
}

// Sizes no frame could have (none, or beyond 16384 a side) are a driver's fault: not offered, and a range
// that reaches beyond them is cut there.
TEST_F(V4l2, SizesNoFrameCouldHaveAreNotOffered) {
    ScriptedNode n;
    // Of the five YUYV sizes, 0x0 is no frame, and 70000 wide and 16385 high pass the 16384 limit,
    // which leaves 16384x16384 and 640x480. The BGR24 range's maxima of 100000 and 4000000000 are
    // cut to 16384. The YUV420 range that starts at width 0 is not offered at all.
    n.formats = {{V4L2_PIX_FMT_YUYV, {{0, 0}, {70000, 480}, {640, 16385}, {16384, 16384}, {640, 480}}},
                 {V4L2_PIX_FMT_BGR24, {}, true, {16, 100000, 8, 16, 4000000000u, 8}},
                 {V4L2_PIX_FMT_YUV420, {}, true, {0, 640, 2, 16, 480, 2}}};
    install({n});
    std::shared_ptr<V4l2Device> d;
    // Opened directly, without a graph, so the capabilities can be read as a plain list.
    ASSERT_EQ(V4l2Device::open(io, n.path, &d), S_OK);
    struct Want {
        GUID subtype;
        LONG minw, minh, maxw, maxh;
    } want[] = {{MEDIASUBTYPE_YUY2, 16384, 16384, 16384, 16384},
                {MEDIASUBTYPE_YUY2, 640, 480, 640, 480},
                {MEDIASUBTYPE_RGB24, 16, 16, 16384, 16384}};
    const auto caps = d->capabilities();
    ASSERT_EQ(caps.size(), std::size(want));
    for (std::size_t i = 0; i < caps.size(); ++i) {
        EXPECT_EQ(caps[i].subtype, want[i].subtype) << i;
        EXPECT_EQ(caps[i].min_size.cx, want[i].minw) << i;
        EXPECT_EQ(caps[i].min_size.cy, want[i].minh) << i;
        EXPECT_EQ(caps[i].max_size.cx, want[i].maxw) << i;
        EXPECT_EQ(caps[i].max_size.cy, want[i].maxh) << i;
    }
}

TEST_F(V4l2, SetFormatTakesCoveredSizesAndRefusesWhatTheDriverWouldChange) {
    ScriptedNode n;
    n.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {720, 576}}}};
    ScriptedNode stubborn = n;
    stubborn.path = "/dev/video1";
    stubborn.card = "Stubborn";
    stubborn.refuse_formats = true;
    install({n, stubborn});
    open(u"USB Video");
    auto c = config();
    // 720x576 is one of the listed sizes, so SetFormat takes it and GetFormat reports the new
    // width.
    auto big = make_video_type(MEDIASUBTYPE_YUY2, 720, 576);
    EXPECT_EQ(c->SetFormat(&big.get()), S_OK);
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(c->GetFormat(&now), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(now->pbFormat)->bmiHeader.biWidth, 720);
    DeleteMediaType(now);
    // 352x264 lies in no capability, and RGB32 is not offered by this node.
    auto odd = make_video_type(MEDIASUBTYPE_YUY2, 352, 264);
    EXPECT_EQ(c->SetFormat(&odd.get()), VFW_E_INVALIDMEDIATYPE);
    auto other = make_video_type(MEDIASUBTYPE_RGB32, 640, 480);
    EXPECT_EQ(c->SetFormat(&other.get()), VFW_E_INVALIDMEDIATYPE);
    AM_MEDIA_TYPE shortBlock = big.get();
    // A cbFormat of 40 is shorter than a VIDEOINFOHEADER, so the type is refused even though its
    // subtype and size are offered.
    shortBlock.cbFormat = 40;
    EXPECT_EQ(c->SetFormat(&shortBlock), VFW_E_INVALIDMEDIATYPE);

    // The first device's capture filter and graph are released before the second node is opened
    // into a new graph.
    capture = nullptr;
    graph = nullptr;
    open(u"Stubborn");
    auto small = make_video_type(MEDIASUBTYPE_YUY2, 640, 480);
    // This node's driver refuses formats, so even a listed 640x480 is refused.
    EXPECT_EQ(config()->SetFormat(&small.get()), VFW_E_INVALIDMEDIATYPE);
}

TEST_F(V4l2, InputsBecomeTheCrossbarAndRoutingSelectsTheInput) {
    // The default scripted node has three inputs (tuner, composite and S-Video) feeding the one
    // decoder output, and input 1 is selected at start.
    install({ScriptedNode()});
    open(u"USB Video");
    auto x = crossbar();
    ASSERT_TRUE(x);
    EXPECT_EQ(filter_names(graph.get()).back(), u"USB Video Crossbar");
    LONG outs = 0, ins = 0;
    x->get_PinCounts(&outs, &ins);
    EXPECT_EQ(outs, 1);
    EXPECT_EQ(ins, 3);
    LONG types[3], related;
    for (LONG i = 0; i < 3; ++i)
        x->get_CrossbarPinInfo(TRUE, i, &related, &types[i]);
    EXPECT_EQ(types[0], PhysConn_Video_Tuner);
    EXPECT_EQ(types[1], PhysConn_Video_Composite);
    EXPECT_EQ(types[2], PhysConn_Video_SVideo);
    LONG out_type;
    x->get_CrossbarPinInfo(FALSE, 0, &related, &out_type);
    EXPECT_EQ(out_type, PhysConn_Video_VideoDecoder);
    LONG routed = -1;
    EXPECT_EQ(x->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 1);
    // Routing output 0 to input 2 sets the device's current input; input 3 and output 1 are out of
    // range.
    EXPECT_EQ(x->Route(0, 2), S_OK);
    EXPECT_EQ(io->current_input("/dev/video0"), 2u);
    EXPECT_EQ(x->Route(0, 3), E_INVALIDARG);
    EXPECT_EQ(x->Route(1, 0), E_INVALIDARG);
}

TEST_F(V4l2, StandardsMapBothWaysAndADeviceWithoutThemHasNoDecoder) {
    ScriptedNode webcam;
    webcam.path = "/dev/video1";
    webcam.card = "Webcam";
    webcam.has_std = false;
    install({ScriptedNode(), webcam});
    open(u"USB Video");
    auto dec = capture.as<IAMAnalogVideoDecoder>();
    ASSERT_TRUE(dec);
    LONG s = 0;
    EXPECT_EQ(dec->get_TVFormat(&s), S_OK);
    EXPECT_EQ(s, AnalogVideo_PAL_B) << "PAL B/G reads as PAL B";
    LONG all = 0;
    dec->get_AvailableTVFormats(&all);
    EXPECT_EQ(all, AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_PAL_D | AnalogVideo_NTSC_M |
                       AnalogVideo_SECAM_L | AnalogVideo_SECAM_L1);
    // SECAM L1 is written to the device as V4L2_STD_SECAM_LC; PAL N is not in the available set
    // and is refused.
    EXPECT_EQ(dec->put_TVFormat(AnalogVideo_SECAM_L1), S_OK);
    EXPECT_EQ(io->current_std("/dev/video0"), V4L2_STD_SECAM_LC);
    EXPECT_EQ(dec->put_TVFormat(AnalogVideo_PAL_N), E_INVALIDARG);
    LONG locked = -1;
    EXPECT_EQ(dec->get_HorizontalLocked(&locked), S_OK);
    EXPECT_EQ(locked, 1);
    capture = nullptr;
    graph = nullptr;
    open(u"Webcam");
    // A node without video standards gives a capture filter with no analog decoder interface at
    // all.
    EXPECT_FALSE(capture.as<IAMAnalogVideoDecoder>());
}

TEST_F(V4l2, ControlsBecomeThePictureProperties) {
    install({ScriptedNode()});
    open(u"USB Video");
    auto amp = capture.as<IAMVideoProcAmp>();
    ASSERT_TRUE(amp);
    LONG min, max, step, def, caps, value, flags;
    // The scripted brightness range is 0..255, with default 128 and current value 100; 300 lies
    // outside it and is refused.
    ASSERT_EQ(amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps), S_OK);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 255);
    EXPECT_EQ(def, 128);
    EXPECT_EQ(caps, VideoProcAmp_Flags_Manual);
    EXPECT_EQ(amp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_BRIGHTNESS), 200);
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 300, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(amp->GetRange(VideoProcAmp_Gamma, &min, &max, &step, &def, &caps), E_PROP_ID_UNSUPPORTED);
    // Colour on is the colour killer switched off.
    EXPECT_EQ(amp->Get(VideoProcAmp_ColorEnable, &value, &flags), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(amp->Set(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_COLOR_KILLER), 1);
    // White balance has an automatic mode: Auto switches it on, Manual off and sets the value.
    ASSERT_EQ(amp->GetRange(VideoProcAmp_WhiteBalance, &min, &max, &step, &def, &caps), S_OK);
    EXPECT_EQ(caps, VideoProcAmp_Flags_Manual | VideoProcAmp_Flags_Auto);
    // With Auto only the automatic switch is written; the 3000 passed along is ignored, and the
    // temperature keeps 5000.
    EXPECT_EQ(amp->Set(VideoProcAmp_WhiteBalance, 3000, VideoProcAmp_Flags_Auto), S_OK);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_AUTO_WHITE_BALANCE), 1);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5000);
    EXPECT_EQ(amp->Get(VideoProcAmp_WhiteBalance, &value, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    // Manual clears the automatic switch and writes the temperature.
    EXPECT_EQ(amp->Set(VideoProcAmp_WhiteBalance, 3000, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(io->control("/dev/video0", V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3000);
}

// A driver's control ranges are taken at their word only where they make sense: a range that ends before
// it starts is not offered, and a colour killer reading outside its range counts as the nearer end, also
// at the extremes of the 32-bit range.
TEST_F(V4l2, ControlRangesThatMakeNoSenseAreNotTakenAtTheirWord) {
    ScriptedNode n;
    // The expected values read each entry as min, max, step, default and current value. Brightness
    // 10..5 runs backwards, and the colour killer spans the top two 32-bit values with a reading
    // of -3.
    n.controls = {{V4L2_CID_BRIGHTNESS, {10, 5, 1, 7, 7}},
                  {V4L2_CID_COLOR_KILLER, {INT32_MAX - 1, INT32_MAX, 1, INT32_MAX, -3}}};
    install({n});
    std::shared_ptr<V4l2Device> d;
    ASSERT_EQ(V4l2Device::open(io, n.path, &d), S_OK);
    LONG min, max, step, def, caps, value, flags;
    EXPECT_EQ(d->control_range(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps),
              E_PROP_ID_UNSUPPORTED);
    ASSERT_EQ(d->control_range(VideoProcAmp_ColorEnable, &min, &max, &step, &def, &caps), S_OK);
    // ColorEnable is the killer mirrored within its range, min + max - k. The default INT32_MAX
    // shows as (INT32_MAX - 1) + INT32_MAX - INT32_MAX = INT32_MAX - 1, even though min + max
    // alone overflows 32 bits.
    EXPECT_EQ(def, INT32_MAX - 1);
    ASSERT_EQ(d->control(VideoProcAmp_ColorEnable, &value, &flags), S_OK);
    // -3 lies below the range and counts as its lower end, INT32_MAX - 1, which mirrors to
    // INT32_MAX.
    EXPECT_EQ(value, INT32_MAX) << "a reading below the range counts as its lower end";
    // Setting ColorEnable to INT32_MAX writes its mirror, INT32_MAX - 1, to the killer.
    EXPECT_EQ(d->set_control(VideoProcAmp_ColorEnable, INT32_MAX, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(io->control(n.path, V4L2_CID_COLOR_KILLER), INT32_MAX - 1);
}

TEST_F(V4l2, FramesArriveInThePlatformLayoutForEveryFormat) {
    // Each case installs a 64x48 node with one format and the given line padding. The check treats
    // 0xEE as the scripted padding byte, so any 0xEE in the frame means padding was copied.
    struct Case {
        uint32_t code;
        GUID subtype;
        uint32_t padding;
    } cases[] = {{V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 8},   {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_YV12, 16},
                 {V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12, 0}, {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, 4},
                 {V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24, 0}, {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(subtype_name(c.subtype));
        ScriptedNode n;
        n.formats = {{c.code, {{64, 48}}}};
        n.padding = c.padding;
        install({n});
        open(u"USB Video");
        AM_MEDIA_TYPE mt;
        auto f = one_frame(&mt);
        EXPECT_EQ(mt.subtype, c.subtype);
        FreeMediaType(mt);
        // The frame must be exactly the platform size, so the padding was dropped rather than
        // passed on.
        ASSERT_EQ(f.size(), static_cast<std::size_t>(frame_bytes(c.subtype, 64, 48)));
        for (BYTE b : f)
            ASSERT_NE(b, 0xEE) << "line padding leaked into the frame";
        if (c.subtype == MEDIASUBTYPE_YV12) {
            // YV12 puts V right after the 3072-byte luma plane (64 x 48) and U after one 768-byte
            // chroma plane (32 x 24), whichever of YU12 or YV12 the device sent.
            EXPECT_EQ(f[64 * 48], 0x30) << "V plane first";
            EXPECT_EQ(f[64 * 48 + 32 * 24], 0x20) << "then U";
        } else if (c.subtype == MEDIASUBTYPE_YUY2) {
            EXPECT_EQ(f[1], 0x80);
        } else {
            // RGB frames are bottom-up: device row 0 is platform row 47, so pixel 5 of it starts
            // at 47 * 64 * bpp + 5 * bpp, which is byte 9039 for RGB24.
            int bpp = c.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
            // The device's top row (y = 0) is the platform's last row; bytes come out B, G, R.
            const BYTE* top = &f[47 * 64 * bpp + 5 * bpp];
            // The channel that carries the row number sits at index 0 for BGR sources and at index
            // 2 once RGB24's bytes are swapped into B, G, R.
            bool rgb_order = c.code == V4L2_PIX_FMT_RGB24;
            EXPECT_EQ(top[rgb_order ? 2 : 0], 0);
            EXPECT_EQ(top[1], 5);
            const BYTE* bottom = &f[0 * 64 * bpp];
            EXPECT_EQ(bottom[rgb_order ? 2 : 0], 47);
        }
        // All three are released before the next case installs new nodes, and by then the device
        // must be closed.
        capture = nullptr;
        graph = nullptr;
        builder = nullptr;
        EXPECT_EQ(io->open_fds(), 0);
    }
}

TEST_F(V4l2, AnUnpluggedDeviceFailsClearlyAndIsReleasedCompletely) {
    install({ScriptedNode()});
    open(u"USB Video");
    auto x = crossbar();
    auto grab = legacy_filter(u"SampleGrabber");
    graph->AddFilter(grab.get(), u"*samplegrabber");
    ASSERT_EQ(graph->Connect(pin(capture.get(), u"Capture").get(), pin(grab.get(), u"Input").get()), S_OK);
    auto control = graph.as<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    // Two frames show that streaming is running before the node vanishes.
    ASSERT_TRUE(tvx::test::wait_for([&] { return io->frames("/dev/video0") >= 2; }));
    io->vanish("/dev/video0");
    // The streaming thread notices first, in whichever call it is, and says so once.
    ASSERT_TRUE(tvx::test::wait_for([&] { return !fault_lines().empty(); }));
    const std::vector<std::string> faults = fault_lines();
    ASSERT_EQ(faults.size(), 1u);
    const std::string gone = " (the device is gone): No such device";
    EXPECT_EQ(faults[0].rfind("/dev/video0: ", 0), 0u) << faults[0];
    EXPECT_TRUE(faults[0].ends_with(gone)) << faults[0];
    LONG v, f;
    // After the unplug, property and crossbar calls report E_DEVICE_NOT_CONNECTED, Stop still
    // succeeds and a new Run is refused.
    EXPECT_EQ(capture.as<IAMVideoProcAmp>()->Get(VideoProcAmp_Brightness, &v, &f), E_DEVICE_NOT_CONNECTED);
    LONG in;
    EXPECT_EQ(x->get_IsRoutedTo(0, &in), E_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->Run(), E_DEVICE_NOT_CONNECTED);
    HRESULT hr = S_OK;
    EXPECT_FALSE(bind_device(u"USB Video", &hr)) << "an unplugged node is no longer listed";
    // Released here so that TearDown's descriptor and mapping checks find nothing still held by
    // these references.
    x = nullptr;
    grab = nullptr;
}

TEST_F(V4l2, ADeviceThatDeliversNothingLeavesTheGrabberEmpty) {
    install({ScriptedNode()});
    io->set_frames("/dev/video0", false);
    open(u"USB Video");
    auto grab = connect_grabber();
    auto control = graph.as<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    // With frames switched off the source keeps polling; five polls show it waited several times
    // while no sample reached the grabber.
    constexpr long enough_polls = 5;
    ASSERT_TRUE(tvx::test::wait_for([&] { return io->polls("/dev/video0") >= enough_polls; }));
    LONG size = 0;
    EXPECT_NE(grab.as<ISampleGrabber>()->GetCurrentBuffer(&size, nullptr), S_OK);
    control->Stop();
    EXPECT_TRUE(fault_lines().empty()) << "a quiet device is not a faulty one";
}

// The device itself, without a graph: what each read gives and which faults it names.
class V4l2Stream : public V4l2 {
protected:
    static constexpr long kWidth = 64, kHeight = 48;
    // One YUY2 64x48 node with 8 bytes of padding per row.
    static constexpr uint32_t kPadding = 8;
    // YUY2 rows of 64 * 2 bytes plus the padding; the last row needs no padding after it.
    static constexpr uint32_t kRowStride = kWidth * 2 + kPadding;
    // 136 * 47 + 128 = 6520 bytes, the figure the "one byte short" case names in its fault.
    static constexpr uint32_t kBytesNeeded = kRowStride * (kHeight - 1) + kWidth * 2;

    static ScriptedNode node() {
        ScriptedNode n;
        n.formats = {{V4L2_PIX_FMT_YUYV, {{kWidth, kHeight}}}};
        n.padding = kPadding;
        return n;
    }
    // Installs the node, then opens and starts it; a failed open returns null, with the failure
    // recorded by EXPECT, and callers assert on the pointer.
    std::shared_ptr<V4l2Device> start(const ScriptedNode& n) {
        install({n});
        std::shared_ptr<V4l2Device> d;
        EXPECT_EQ(V4l2Device::open(io, n.path, &d), S_OK);
        if (d) {
            EXPECT_EQ(d->start(), S_OK);
        }
        return d;
    }
    // Reads `count` times; the frames that came, each checked for the device's poison bytes.
    static int read_frames(V4l2Device& d, int count) {
        int frames = 0;
        for (int i = 0; i < count; ++i) {
            std::vector<BYTE> frame;
            REFERENCE_TIME time = 0;
            // A read that gives no frame is not counted; each read waits up to kReadWaitMs.
            if (!d.read_frame(frame, time, kReadWaitMs)) continue;
            ++frames;
            EXPECT_EQ(std::count(frame.begin(), frame.end(), BYTE(0xEE)), 0)
                << "a corrupt buffer was delivered";
        }
        return frames;
    }
    static constexpr int kReadWaitMs = 1000;
};

TEST_F(V4l2Stream, EachFaultIsNamedWhereItHappensAndNeverPassesForAFrame) {
    const std::string again = " (further ones in this stream are not reported)";
    const struct {
        const char* name;
        int requeue_error;
        int corrupt_every;
        uint32_t bytes_used;
        int frames;
        std::vector<std::string> faults;
        bool broken;
    } cases[] = {
        {"healthy", 0, 0, 0, 6, {}, false},
        {"re-queue refused",
         EIO,
         0,
         0,
         1,
         {"/dev/video0: VIDIOC_QBUF of buffer 0 (the stream is broken until it is stopped and started "
          "again): "
          "Input/output error"},
         true},
        {"every second buffer corrupt",
         0,
         2,
         0,
         3,
         {"/dev/video0: buffer 0 flagged as corrupt by the driver, frame dropped" + again},
         false},
        {"exactly the bytes a frame needs", 0, 0, kBytesNeeded, 6, {}, false},
        {"one byte short",
         0,
         0,
         kBytesNeeded - 1,
         0,
         {"/dev/video0: buffer 0 holds 6519 bytes, a frame needs 6520, frame dropped" + again},
         false},
    };
    // Each case starts a fresh node with its own report_capture, so the fault lists stay separate.
    // With every second buffer corrupt, six reads give three frames and one fault line, and later
    // faults are held back. A refused re-queue delivers one frame and marks the stream broken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tvx::test::report_capture reported;
        ScriptedNode n = node();
        n.requeue_error = c.requeue_error;
        n.corrupt_every = c.corrupt_every;
        n.bytes_used = c.bytes_used;
        auto d = start(n);
        ASSERT_TRUE(d);
        EXPECT_EQ(read_frames(*d, 6), c.frames);
        EXPECT_EQ(reported.texts_of("v4l2"), c.faults);
        EXPECT_EQ(d->broken(), c.broken);
        // Destroying the device must unmap every buffer, even after the stream broke.
        d.reset();
        EXPECT_EQ(io->mapped_buffers(), 0);
    }
}

TEST_F(V4l2Stream, ABrokenStreamDeliversAgainOnceRestarted) {
    ScriptedNode n = node();
    n.requeue_error = EIO;
    auto d = start(n);
    ASSERT_TRUE(d);
    EXPECT_EQ(read_frames(*d, 3), 1);
    // Polls counted after the stream broke; the further reads must not poll at all.
    const long polls = io->polls(n.path);
    EXPECT_EQ(read_frames(*d, 3), 0);
    EXPECT_EQ(io->polls(n.path), polls) << "a broken stream does not wait for frames that cannot come";
    // stop then start clears the broken state, and delivery resumes.
    d->stop();
    ASSERT_EQ(d->start(), S_OK);
    EXPECT_FALSE(d->broken());
    EXPECT_EQ(read_frames(*d, 1), 1);
    EXPECT_EQ(fault_lines().size(), 2u) << "one line for each stream that broke";
}

TEST_F(V4l2Stream, TeardownAndUnplugFaultsAreNamedAndTheBuffersStillGo) {
    ScriptedNode n = node();
    n.streamoff_error = EIO;
    auto d = start(n);
    ASSERT_TRUE(d);
    EXPECT_EQ(read_frames(*d, 1), 1);
    // A failing VIDIOC_STREAMOFF is reported, yet stop still unmaps every buffer.
    d->stop();
    EXPECT_EQ(io->mapped_buffers(), 0);
    EXPECT_EQ(fault_lines(), std::vector<std::string>{"/dev/video0: VIDIOC_STREAMOFF: Input/output error"});

    ASSERT_EQ(d->start(), S_OK);
    EXPECT_EQ(read_frames(*d, 1), 1);
    io->vanish(n.path);
    // Reads after the vanish deliver nothing and mark the device gone; only the poll that noticed
    // it is reported.
    EXPECT_EQ(read_frames(*d, 3), 0);
    EXPECT_TRUE(d->gone());
    d->stop();
    EXPECT_EQ(io->mapped_buffers(), 0);
    const auto faults = fault_lines();
    ASSERT_EQ(faults.size(), 2u) << "the unplug is named once, and a gone device's teardown not at all";
    EXPECT_EQ(faults[1], "/dev/video0: poll (the device is gone): No such device");
}

} // namespace
} // namespace tvx::dshow::testing
