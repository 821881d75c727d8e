/*
 * Tests how CVIDEO hands out frames from test-signal devices. Checked cases: exact bytes for each
 * input subtype, frames that change while the graph runs, and no frame before the first sample,
 * for a format that is not VIDEOINFO or after the device vanishes. A last test copies frames on
 * another thread while the chain is rebuilt and torn down. Tests register devices through the
 * fixture, then open and play before calling getFrame.
 */
#include "capture_fixture.h"
#include "platform/vcl/graphics.h"
#include "tests/wait.h"
#include "video/pixel_convert.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;

// A single capability with both size pairs at 640 x 480, so no other size can be negotiated.
TestSignalConfig only(const GUID& subtype) {
    TestSignalConfig c;
    c.capabilities = {{subtype, {640, 480}, {640, 480}, 1, 1}};
    return c;
}

std::unique_ptr<TBitmap> bitmap(TPixelFormat format, int w = 640, int h = 480) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    return b;
}

// Retries getFrame until a frame arrives (the stream needs a moment to start).
bool wait_for_frame(CVIDEO* video, TBitmap* b) {
    return tvx::test::wait_for([&] { return video->getFrame(b); });
}

std::vector<std::uint8_t> bitmap_bytes(TBitmap* b) {
    // Rows are stored bottom-up, so the last row has the lowest address. The vector covers every
    // row with its padding: 1920 × 480 = 921600 bytes at 24 bits.
    const auto* low = static_cast<const std::uint8_t*>(b->ScanLine(b->Height() - 1));
    return std::vector<std::uint8_t>(low, low + std::size_t(b->BytesPerScanLine()) * b->Height());
}

struct format_case {
    const char* name;
    GUID subtype;
    TPixelFormat format;
    // Raw sample size at 640 x 480: YUY2 2 bytes per pixel (614400), YV12 1.5 (460800), RGB24 3
    // (921600), RGB32 4 (1228800).
    long sample_bytes;
};

class FramePaths : public CaptureTest, public ::testing::WithParamInterface<format_case> {};

// With delivery frozen the grabber keeps one sample: the bitmap must be exactly that sample,
// converted for YUY2 and YV12, copied for RGB24 and RGB32.
TEST_P(FramePaths, BitmapHoldsTheGrabbedSample) {
    const format_case& c = GetParam();
    auto device = add_device(only(c.subtype));
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    video->play();
    auto b = bitmap(c.format);
    ASSERT_TRUE(wait_for_frame(video, b.get()));
    // With delivery stopped and 100 ms allowed to pass, capture_image and getFrame both read the
    // same held sample.
    device->set_delivering(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<std::uint8_t> sample(std::size_t(c.sample_bytes));
    long size = c.sample_bytes;
    // size passes the buffer's capacity in, and the return value is the byte count copied.
    ASSERT_EQ(video->capture_image(sample.data(), &size), c.sample_bytes);
    ASSERT_TRUE(video->getFrame(b.get()));
    // Sized for 24-bit output; the RGB paths replace it with the sample itself, whose rows match
    // the bitmap's: 1920 or 2560 bytes.
    std::vector<std::uint8_t> expected(std::size_t(b->BytesPerScanLine()) * 480);
    if (c.subtype == MEDIASUBTYPE_YUY2)
        kolbrin::yuy2_to_rgb24(expected.data(), sample.data(), 640, 480);
    else if (c.subtype == MEDIASUBTYPE_YV12)
        kolbrin::yv12_to_rgb24(expected.data(), sample.data(), 640, 480);
    else
        expected = sample;
    EXPECT_TRUE(bitmap_bytes(b.get()) == expected);

    BITMAPINFOHEADER* header = video->GetFrameHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 640);
    EXPECT_EQ(header->biHeight, 480);

    // A bitmap of the other depth or size takes nothing.
    auto other = bitmap(c.format == pf24bit ? pf32bit : pf24bit);
    EXPECT_FALSE(video->getFrame(other.get()));
    auto smaller = bitmap(c.format, 320, 240);
    EXPECT_FALSE(video->getFrame(smaller.get()));
}

INSTANTIATE_TEST_SUITE_P(EachFormat, FramePaths,
                         ::testing::Values(format_case{"YUY2", MEDIASUBTYPE_YUY2, pf24bit, 640 * 480 * 2},
                                           format_case{"YV12", MEDIASUBTYPE_YV12, pf24bit, 640 * 480 * 3 / 2},
                                           format_case{"RGB24", MEDIASUBTYPE_RGB24, pf24bit, 640 * 480 * 3},
                                           format_case{"RGB32", MEDIASUBTYPE_RGB32, pf32bit, 640 * 480 * 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, RunningGraphDeliversChangingFrames) {
    add_device(TestSignalConfig{});
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    video->play();
    auto b = bitmap(pf24bit);
    ASSERT_TRUE(wait_for_frame(video, b.get()));
    auto first = bitmap_bytes(b.get());
    // Passes once a later copy differs from the first, showing that samples keep arriving.
    EXPECT_TRUE(
        tvx::test::wait_for([&] { return video->getFrame(b.get()) && bitmap_bytes(b.get()) != first; }));
}

TEST_F(CaptureTest, NoFrameWithoutAnOpenDeviceOrBeforeTheFirstSample) {
    auto b = bitmap(pf24bit);
    EXPECT_FALSE(video->getFrame(b.get()));
    EXPECT_EQ(video->GetFrameHeader(), nullptr);
    long size = 100;
    unsigned char buffer[100];
    EXPECT_EQ(video->capture_image(buffer, &size), 0);
    EXPECT_EQ(size, 0);

    TestSignalConfig c = only(MEDIASUBTYPE_YUY2);
    // The device negotiates a format but never delivers, so a header exists but no frame does.
    // Over two failed calls the message must appear exactly once.
    c.no_samples = true;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    video->play();
    EXPECT_FALSE(video->getFrame(b.get()));
    EXPECT_FALSE(video->getFrame(b.get()));
    EXPECT_NE(video->GetFrameHeader(), nullptr);
    std::size_t told = 0;
    new_log();
    for (const auto& m : all_messages)
        told += m == "no sample of the frame size from the sample grabber";
    EXPECT_EQ(told, 1u);
}

TEST_F(CaptureTest, NonVideoInfoFormatGivesNoFrameFormat) {
    TestSignalConfig c = only(MEDIASUBTYPE_YUY2);
    // The device offers a format block that is not VIDEOINFO, so neither a header nor a frame is
    // available.
    c.video_info2_format = true;
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    auto b = bitmap(pf24bit);
    EXPECT_FALSE(video->getFrame(b.get()));
    EXPECT_EQ(video->GetFrameHeader(), nullptr);
}

TEST_F(CaptureTest, VanishedDeviceIsTornDownCleanly) {
    auto device = add_device(only(MEDIASUBTYPE_YUY2));
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    video->play();
    auto b = bitmap(pf24bit);
    ASSERT_TRUE(wait_for_frame(video, b.get()));
    device->vanish();
    // The grabber still holds the last sample, but a device that is gone gives no frame.
    EXPECT_FALSE(video->getFrame(b.get()));
    EXPECT_FALSE(video->getFrame(b.get()));
    std::size_t lost = 0;
    new_log();
    for (const auto& m : all_messages)
        lost += m.rfind("capture device is lost... ", 0) == 0;
    EXPECT_EQ(lost, 1u);
    video->stop();
    EXPECT_FALSE(video->isactive());
    // The only device is gone, so opening again fails.
    EXPECT_FALSE(video->open(nullptr));
}

// The recorder copies frames while the user interface thread rebuilds the chain and closes the
// object; the copy must never see a half-replaced format or a half-destroyed graph.
TEST_F(CaptureTest, FrameCopiesRaceRebuildsAndTeardown) {
    using namespace std::chrono_literals;
    TestSignalConfig c;
    c.capabilities = {{MEDIASUBTYPE_YUY2, {640, 480}, {640, 480}, 1, 1},
                      {MEDIASUBTYPE_YUY2, {720, 576}, {720, 576}, 1, 1}};
    add_device(c);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    video->play();
    std::atomic<bool> done{false};
    std::atomic<long> copied[2] = {0, 0}; // frames copied at 640 x 480 and at 720 x 576
    std::atomic<long> mixed_headers{0};   // headers of a size that is neither
    std::thread recorder([&] {
        std::unique_ptr<TBitmap> bitmaps[2] = {bitmap(pf24bit, 640, 480), bitmap(pf24bit, 720, 576)};
        while (!done) {
            for (int i : {0, 1})
                if (video->getFrame(bitmaps[i].get())) ++copied[i];
            if (const BITMAPINFOHEADER* h = video->GetFrameHeader()) {
                const LONG w = h->biWidth, ht = h->biHeight;
                if (!((w == 640 && ht == 480) || (w == 720 && ht == 576))) ++mixed_headers;
            }
            // Called only so that it races the teardown too; its result is ignored.
            video->isactive();
        }
    });
    // Each rebuild is followed by frames of its size, copied while the next rebuild comes.
    for (int i = 0; i < 4; ++i) {
        // Sizes alternate 720, 640, 720, 640 while overlay mode toggles. Each round waits for its
        // counter to pass the value read before the rebuild.
        const int size = i % 2 ? 0 : 1;
        const long before = copied[size];
        video->SwitchOverlayMode(i % 2 == 0);
        video->set_videosize(size ? 720 : 640);
        EXPECT_TRUE(tvx::test::wait_for([&] { return copied[size] > before; })) << "rebuild " << i;
    }
    // Tears the object down while the recorder thread keeps calling getFrame and GetFrameHeader.
    video->uninit();
    std::this_thread::sleep_for(50ms); // a copy that had just ended is counted
    // The count taken 50 ms after teardown must not grow during the next 100 ms of calls.
    const long after_teardown = copied[0] + copied[1];
    std::this_thread::sleep_for(100ms);
    done = true;
    // Joined before the checks so that the counters are final.
    recorder.join();
    EXPECT_EQ(mixed_headers, 0);
    EXPECT_EQ(copied[0] + copied[1], after_teardown) << "a frame was copied from a torn-down object";
}

} // namespace
