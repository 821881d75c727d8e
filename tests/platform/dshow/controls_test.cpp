/*
 * Checks the control interfaces of the capture filter that the CaptureGraph fixture builds: the
 * crossbar's pin table and routing, the analog decoder's standards, the optional interfaces, the
 * proc amp's ranges and automatic mode, the rules for changing the stream format, and VideoInfo2
 * formats. Each test fills a TestSignalConfig, calls build with it, and then compares what the
 * interfaces answer with what the fake device records through routed_input, current_standard,
 * picture_flags and picture_value. A second group draws small YUY2 test pictures and checks that
 * hue changes only chroma and brightness changes luma.
 */
#include "graph_fixture.h"

#include "platform/dshow/test_picture.h"

#include <cstdlib>

namespace tvx::dshow::testing {
namespace {

// Adds nothing to CaptureGraph and only gives these tests their own suite name.
class Controls : public CaptureGraph {};

// The default device has three video inputs and two audio inputs, with output 0 going to the video
// decoder and output 1 to the audio decoder.
TEST_F(Controls, TheCrossbarRoutesVideoToTheDecoderAndAudioToTheAudioDecoderOnly) {
    ASSERT_TRUE(build());
    LONG outs, ins;
    ASSERT_EQ(crossbar->get_PinCounts(&outs, &ins), S_OK);
    EXPECT_EQ(outs, 2);
    EXPECT_EQ(ins, 5);
    // Each row gives the direction, the pin index, the physical type and the related pin. Tuner
    // video 0 pairs with tuner audio 3, and both composite 1 and S-Video 2 pair with line audio 4.
    struct Pin {
        BOOL input;
        LONG index, type, related;
    } table[] = {{TRUE, 0, PhysConn_Video_Tuner, 3},        {TRUE, 1, PhysConn_Video_Composite, 4},
                 {TRUE, 2, PhysConn_Video_SVideo, 4},       {TRUE, 3, PhysConn_Audio_Tuner, 0},
                 {TRUE, 4, PhysConn_Audio_Line, 1},         {FALSE, 0, PhysConn_Video_VideoDecoder, 1},
                 {FALSE, 1, PhysConn_Audio_AudioDecoder, 0}};
    for (const Pin& p : table) {
        LONG type, related;
        ASSERT_EQ(crossbar->get_CrossbarPinInfo(p.input, p.index, &related, &type), S_OK);
        EXPECT_EQ(type, p.type) << p.index;
        EXPECT_EQ(related, p.related) << p.index;
    }
    LONG related, type;
    // Index 5 is one past the five inputs.
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, 5, &related, &type), E_INVALIDARG);
    // Audio input 3 cannot feed the video decoder output. CanRoute answers S_FALSE, and Route
    // refuses the same pair with E_INVALIDARG.
    EXPECT_EQ(crossbar->CanRoute(0, 3), S_FALSE);
    EXPECT_EQ(crossbar->Route(0, 3), E_INVALIDARG);
    // A successful Route reaches the device, so routed_input reads back as 2 afterwards.
    EXPECT_EQ(crossbar->Route(0, 2), S_OK);
    EXPECT_EQ(crossbar->Route(1, 4), S_OK);
    LONG routed;
    crossbar->get_IsRoutedTo(0, &routed);
    EXPECT_EQ(routed, 2);
    EXPECT_EQ(device->routed_input(), 2);
    crossbar->get_IsRoutedTo(1, &routed);
    EXPECT_EQ(routed, 4);
    // Output 2 is one past the two outputs.
    EXPECT_EQ(crossbar->get_IsRoutedTo(2, &routed), E_INVALIDARG);
}

TEST_F(Controls, AnAudioFirstCrossbarKeepsTheDevicesOrder) {
    TestSignalConfig c;
    c.inputs = {{PhysConn_Audio_Line, 2},
                {PhysConn_Audio_Tuner, 3},
                {PhysConn_Video_Composite, 0},
                {PhysConn_Video_Tuner, 1}};
    c.routed_input = 2;
    ASSERT_TRUE(build(c));
    LONG type, related;
    crossbar->get_CrossbarPinInfo(TRUE, 0, &related, &type);
    EXPECT_EQ(type, PhysConn_Audio_Line);
    crossbar->get_CrossbarPinInfo(TRUE, 2, &related, &type);
    EXPECT_EQ(type, PhysConn_Video_Composite);
    LONG routed;
    crossbar->get_IsRoutedTo(0, &routed);
    EXPECT_EQ(routed, 2);
}

// The mask offers three standards, and the decoder starts on PAL_B. put_TVFormat accepts exactly
// one offered bit: a combination of bits, or SECAM_L, which is not in the mask, gives
// E_INVALIDARG.
TEST_F(Controls, TheDecoderTakesOneAvailableStandardAtATime) {
    TestSignalConfig c;
    c.available_standards = AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_NTSC_M;
    ASSERT_TRUE(build(c));
    auto dec = capture.as<IAMAnalogVideoDecoder>();
    ASSERT_TRUE(dec);
    LONG s;
    dec->get_TVFormat(&s);
    EXPECT_EQ(s, AnalogVideo_PAL_B);
    EXPECT_EQ(dec->put_TVFormat(AnalogVideo_PAL_G), S_OK);
    EXPECT_EQ(device->current_standard(), AnalogVideo_PAL_G);
    EXPECT_EQ(dec->put_TVFormat(AnalogVideo_PAL_B | AnalogVideo_NTSC_M), E_INVALIDARG);
    EXPECT_EQ(dec->put_TVFormat(AnalogVideo_SECAM_L), E_INVALIDARG);
    LONG lines;
    // The line count follows the current standard: 625 for PAL and 525 after switching to NTSC_M.
    dec->get_NumberOfLines(&lines);
    EXPECT_EQ(lines, 625);
    dec->put_TVFormat(AnalogVideo_NTSC_M);
    dec->get_NumberOfLines(&lines);
    EXPECT_EQ(lines, 525);
    LONG locked;
    EXPECT_EQ(dec->get_HorizontalLocked(&locked), S_OK);
    EXPECT_EQ(locked, 1);
}

// Without the decoder and the proc amp, both interfaces are missing, and the property pages list
// only the stream configuration page. The caller frees the CAUUID array with CoTaskMemFree.
TEST_F(Controls, OptionalInterfacesAreAbsentWhenTheDeviceLacksThem) {
    TestSignalConfig c;
    c.analog_decoder = false;
    c.proc_amp = false;
    ASSERT_TRUE(build(c));
    EXPECT_FALSE(capture.as<IAMAnalogVideoDecoder>());
    EXPECT_FALSE(capture.as<IAMVideoProcAmp>());
    auto pages = capture.as<ISpecifyPropertyPages>();
    ASSERT_TRUE(pages);
    CAUUID list;
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_VideoStreamConfigPropertyPage);
    CoTaskMemFree(list.pElems);
}

// Gamma is switched off, so asking for its range fails and leaves the outputs untouched, as the
// preset 77 shows.
TEST_F(Controls, PicturePropertiesKeepTheirRangesAndTheAutomaticMode) {
    TestSignalConfig c;
    c.picture[VideoProcAmp_Gamma].offered = false;
    ASSERT_TRUE(build(c));
    auto amp = capture.as<IAMVideoProcAmp>();
    ASSERT_TRUE(amp);
    LONG min, max, step, def, caps, value, flags;
    ASSERT_EQ(amp->GetRange(VideoProcAmp_Hue, &min, &max, &step, &def, &caps), S_OK);
    EXPECT_EQ(min, -128);
    EXPECT_EQ(max, 127);
    EXPECT_EQ(def, 0);
    min = 77;
    EXPECT_EQ(amp->GetRange(VideoProcAmp_Gamma, &min, &max, &step, &def, &caps), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(min, 77);
    // 9 is not a known proc amp property.
    EXPECT_EQ(amp->GetRange(9, &min, &max, &step, &def, &caps), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 256, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // A property without an automatic mode takes the value also under Auto.
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 90, VideoProcAmp_Flags_Auto), S_OK);
    amp->Get(VideoProcAmp_Brightness, &value, &flags);
    EXPECT_EQ(value, 90);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
    // White balance has an automatic mode, so the device keeps the Auto flag. A later Manual set
    // stores 3000 as the value.
    EXPECT_EQ(amp->Set(VideoProcAmp_WhiteBalance, 3000, VideoProcAmp_Flags_Auto), S_OK);
    EXPECT_EQ(device->picture_flags(VideoProcAmp_WhiteBalance), VideoProcAmp_Flags_Auto);
    EXPECT_EQ(amp->Set(VideoProcAmp_WhiteBalance, 3000, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(device->picture_value(VideoProcAmp_WhiteBalance), 3000);
}

// The device offers 8 capability entries, each the size of VIDEO_STREAM_CONFIG_CAPS. After build
// the capture pin is connected, so SetFormat is refused until Disconnect. After that, 352x264 YUY2
// and MJPG are outside the capabilities and are refused. Changing the format while running gives
// VFW_E_NOT_STOPPED.
TEST_F(Controls, TheStreamFormatChangesOnlyStoppedUnconnectedAndToACoveredFormat) {
    ASSERT_TRUE(build());
    auto config = pin(capture.get(), u"Capture").as<IAMStreamConfig>();
    int count, size;
    config->GetNumberOfCapabilities(&count, &size);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    auto pal = make_video_type(MEDIASUBTYPE_RGB24, 720, 576);
    EXPECT_EQ(config->SetFormat(&pal.get()), VFW_E_ALREADY_CONNECTED);
    pin(capture.get(), u"Capture")->Disconnect();
    auto odd = make_video_type(MEDIASUBTYPE_YUY2, 352, 264);
    EXPECT_EQ(config->SetFormat(&odd.get()), VFW_E_INVALIDMEDIATYPE);
    auto mjpg = make_video_type(MEDIASUBTYPE_YUY2, 640, 480);
    mjpg.get().subtype = MEDIASUBTYPE_MJPG;
    EXPECT_EQ(config->SetFormat(&mjpg.get()), VFW_E_INVALIDMEDIATYPE);
    control->Run();
    EXPECT_EQ(config->SetFormat(&pal.get()), VFW_E_NOT_STOPPED);
    control->Stop();
    // Once the filter is stopped, the RGB24 PAL format is taken. GetFormat derives the image and
    // sample size as 720*576*3 = 1244160 bytes, and DeleteMediaType frees the type that GetFormat
    // allocated.
    EXPECT_EQ(config->SetFormat(&pal.get()), S_OK);
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    EXPECT_EQ(now->subtype, MEDIASUBTYPE_RGB24);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(now->pbFormat);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 720u * 576 * 3);
    EXPECT_EQ(now->lSampleSize, 720u * 576 * 3);
    DeleteMediaType(now);
}

// With video_info2_format set, the type reaching the grabber still uses VIDEOINFOHEADER2 with
// width 640. FreeMediaType frees only the format block of the type on the stack.
TEST_F(Controls, ADeviceWithVideoInfo2FormatsOffersThemThroughout) {
    TestSignalConfig c;
    c.video_info2_format = true;
    ASSERT_TRUE(build(c));
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo2);
    EXPECT_EQ(mt.cbFormat, sizeof(VIDEOINFOHEADER2));
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader.biWidth, 640);
    FreeMediaType(mt);
}

} // namespace
} // namespace tvx::dshow::testing

namespace tvx::dshow::testing {
namespace {

// Luma and chroma bytes of a YUY2 test picture drawn with the settings.
struct yuy2_planes {
    // In YUY2 the even bytes are Y and the odd bytes alternate between U and V, so each plane gets
    // 64*48 = 3072 bytes.
    std::vector<BYTE> luma, chroma;
};
// Draws one 64x48 YUY2 picture, 2 bytes per pixel or 6144 bytes, and splits it by byte parity.
yuy2_planes test_picture_with(const PictureSettings& s) {
    std::vector<BYTE> frame(64 * 48 * 2);
    draw_picture({MEDIASUBTYPE_YUY2, 64, 48}, 5, s, frame.data());
    yuy2_planes p;
    for (std::size_t i = 0; i < frame.size(); ++i)
        (i % 2 == 0 ? p.luma : p.chroma).push_back(frame[i]);
    return p;
}

// A hue change must leave luma alone and move chroma. A half turn (-128) must mirror every clearly
// coloured chroma byte around 128, and brightness must change luma.
TEST(TestPicture, FollowsBrightnessAndHue) {
    const yuy2_planes plain = test_picture_with({});
    PictureSettings turned;
    turned.hue = 64; // a quarter turn of the colours
    const yuy2_planes hue = test_picture_with(turned);
    EXPECT_EQ(hue.luma, plain.luma);
    EXPECT_NE(hue.chroma, plain.chroma);
    PictureSettings half;
    half.hue = -128;
    const yuy2_planes opposite = test_picture_with(half);
    int mirrored = 0, coloured = 0;
    // The chroma plane has one byte per pixel, so 64 per row. 64*40 = 2560 covers exactly the rows
    // above the bottom 8.
    const std::size_t above_extremes =
        64 * (48 - 8); // the bottom rows show every channel's extremes as they are
    for (std::size_t i = 0; i < above_extremes; ++i) {
        const int c = plain.chroma[i] - 128;
        // Bytes within 20 of neutral are skipped, because mirroring them proves little.
        if (std::abs(c) < 20) continue;
        ++coloured;
        // For example, if plain chroma is 168 (c = 40), the opposite byte must be within 2 of 88.
        mirrored += std::abs((opposite.chroma[i] - 128) + c) <= 2; // a half turn negates the colour
    }
    // Without this check an all-grey picture would pass with 0 == 0.
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(mirrored, coloured);
    PictureSettings bright;
    bright.brightness = 160;
    EXPECT_NE(test_picture_with(bright).luma, plain.luma);
}

} // namespace
} // namespace tvx::dshow::testing
