// The AVI writer over DIB-section bitmaps; the clips are read back by the test's own parser and ffprobe.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "engine/recording/aviwriter.h"
#include "platform/vcl/graphics.h"
#include "tests/platform/vfw/avi_parse.h"
#include "tests/platform/vfw/fake_codec.h"
#include "tests/platform/vfw/test_frames.h"

using namespace avi_test;
using tvx::test::fake_codec;

namespace {

// Tests the AVI writer's static calls by writing clips from DIB-section bitmaps into a temporary
// folder and reading them back with the test's parser and ffprobe. Frames must match the stream's
// format, skipped slots become empty index entries, and next_frame counts both. Calls on a null
// writer, or before any stream exists, return a bad-handle error. Bad bitmaps are refused without
// harming the writer, while codec or write failures mark it failed so later calls get a generic
// error. Even then, close still leaves a readable clip of the frames written before.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD FAKE = MAKEFOURCC('F', 'A', 'K', 'E');

// Builds a DIB-section bitmap of the given format holding test picture n, so each n gives
// different bytes.
std::unique_ptr<TBitmap> bitmap(int width, int height, TPixelFormat format, int n) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(width, height);
    auto bits = picture(width, height, format == pf32bit ? 32 : 24, n);
    // A bottom-up DIB keeps its last scanline at the lowest address, so copying there fills the
    // whole bitmap in memory order.
    std::memcpy(b->ScanLine(height - 1), bits.data(), bits.size()); // the bottom row starts the memory
    return b;
}

std::vector<BYTE> pixels(TBitmap& b) {
    auto* first = static_cast<BYTE*>(b.ScanLine(b.Height() - 1));
    // Reads the same contiguous block back, BytesPerScanLine bytes a row, so any row padding is
    // compared too.
    return {first, first + std::size_t(b.BytesPerScanLine()) * b.Height()};
}

AVICOMPRESSOPTIONS codec(DWORD handler) {
    AVICOMPRESSOPTIONS o{};
    o.fccType = ICTYPE_VIDEO;
    o.fccHandler = handler;
    return o;
}

class AviWriter : public ::testing::Test {
protected:
    temp_folder dir;
    std::string path = dir / "clip.avi";
};

} // namespace

TEST_F(AviWriter, FramesAndSkippedSlotsKeepTheirPlacesInAnUncompressedClip) {
    auto a = bitmap(66, 48, pf24bit, 0), b = bitmap(66, 48, pf24bit, 1), c = bitmap(66, 48, pf24bit, 2);
    // The second argument becomes the stream's scale over a rate of 1000: 1000 / 40 gives the 25
    // frames a second that ffprobe reports.
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(aviwriter_t::add_frame(w, a->Handle()), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, b->Handle()), 0);
    EXPECT_EQ(aviwriter_t::skip_frames(w, 3), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, c->Handle()), 0);
    // Added and skipped slots both count: 2 + 3 + 1 = 6, matching the six index entries below.
    EXPECT_EQ(w->next_frame, 6u);
    EXPECT_EQ(aviwriter_t::close(w), 0);

    clip got = parse(path);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.strh.dwScale, 40u);
    EXPECT_EQ(got.strh.dwRate, 1000u);
    EXPECT_EQ(got.format().biCompression, DWORD(BI_RGB));
    ASSERT_EQ(got.indexed.size(), 6u);
    EXPECT_EQ(got.indexed[0].data, pixels(*a)) << "the clip holds exactly the bitmaps' bytes";
    EXPECT_EQ(got.indexed[1].data, pixels(*b));
    for (int empty : {2, 3, 4})
        EXPECT_TRUE(got.indexed[std::size_t(empty)].data.empty()) << empty;
    EXPECT_EQ(got.indexed[5].data, pixels(*c));

    auto probe = ffprobe(path);
    EXPECT_EQ(probe["codec_name"], "rawvideo");
    EXPECT_EQ(probe["r_frame_rate"], "25/1");
    EXPECT_EQ(probe["nb_frames"], "6");
}

TEST_F(AviWriter, AWriterLeftToItsHolderIsClosedWithItsFrames) {
    auto frame = bitmap(64, 48, pf24bit, 0);
    {
        // The holder closes the writer when it leaves scope, so both frames are in the file parsed
        // below.
        aviwriter_ptr w(aviwriter_t::create(path.c_str(), 40));
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(aviwriter_t::add_frame(w.get(), frame->Handle()), 0);
        ASSERT_EQ(aviwriter_t::add_frame(w.get(), frame->Handle()), 0);
    }
    clip got = parse(path);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.indexed.size(), 2u);
    EXPECT_EQ(got.indexed[1].data, pixels(*frame));
}

TEST_F(AviWriter, CompressesWithTheChosenCodecAt24And32Bits) {
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        auto frame = bitmap(720, 576, format, 0);
        AVICOMPRESSOPTIONS options = codec(MJPG);
        aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
        ASSERT_NE(w, nullptr);
        // The bitmap passed here gives the input format the codec is set up for, before the first
        // frame.
        EXPECT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), 0);
        for (int n = 0; n < 5; ++n) {
            std::memcpy(frame->ScanLine(575), picture(720, 576, format == pf32bit ? 32 : 24, n).data(),
                        pixels(*frame).size());
            EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
            if (n == 2) {
                // One skip after the third frame: five frames plus one empty slot make the six
                // that probed_as expects.
                EXPECT_EQ(aviwriter_t::skip_frames(w, 1), 0);
            }
        }
        EXPECT_EQ(aviwriter_t::close(w), 0);

        EXPECT_TRUE(probed_as(path, "mjpeg", 720, 576, 6));
    }
}

TEST_F(AviWriter, DefaultCodecCodesRecordUncompressed) {
    // Fresh settings hold codec codes 0: the clip is still recorded, uncompressed.
    auto frame = bitmap(64, 48, pf24bit, 0);
    // An all-zero options block, handler code included, still records the clip, just without
    // compression.
    AVICOMPRESSOPTIONS options{};
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    EXPECT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    aviwriter_t::close(w);
    clip got = parse(path);
    ASSERT_EQ(got.indexed.size(), 1u);
    EXPECT_EQ(got.indexed[0].data, pixels(*frame));
}

TEST_F(AviWriter, ChecksTheWriterTheBitmapAndTheOrderOfCalls) {
    auto frame = bitmap(64, 48, pf24bit, 0);
    auto device = std::make_unique<TBitmap>(); // a device-dependent bitmap, not a DIB section
    device->SetSize(64, 48);
    AVICOMPRESSOPTIONS options = codec(MJPG);

    EXPECT_EQ(aviwriter_t::close(nullptr), AVIERR_BADHANDLE);
    EXPECT_EQ(aviwriter_t::add_frame(nullptr, frame->Handle()), AVIERR_BADHANDLE);
    EXPECT_EQ(aviwriter_t::skip_frames(nullptr, 1), AVIERR_BADHANDLE);
    EXPECT_EQ(aviwriter_t::set_compression(nullptr, frame->Handle(), &options), AVIERR_BADHANDLE);
    EXPECT_EQ(aviwriter_t::create((dir / "missing/clip.avi").c_str(), 40), nullptr);

    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_NE(w, nullptr);
    // Nothing has been written yet, so there is no stream to skip in, and the counter stays at
    // zero.
    EXPECT_EQ(aviwriter_t::skip_frames(w, 2), AVIERR_BADHANDLE) << "no stream yet";
    EXPECT_EQ(w->next_frame, 0u);
    // Refused bitmaps, null or not a DIB section, leave the writer usable, so failed stays false.
    EXPECT_EQ(aviwriter_t::add_frame(w, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(aviwriter_t::add_frame(w, device->Handle()), AVIERR_BADPARAM);
    EXPECT_EQ(aviwriter_t::set_compression(w, device->Handle(), &options), AVIERR_BADPARAM);
    EXPECT_FALSE(w->failed);

    EXPECT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), 0);
    // Once the stream exists, a second set_compression is refused with a compressor error, but the
    // writer stays alive and the next frame is written.
    EXPECT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), AVIERR_COMPRESSOR);
    EXPECT_FALSE(w->failed);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    EXPECT_EQ(aviwriter_t::close(w), 0);
    EXPECT_EQ(ffprobe(path)["nb_frames"], "1");
}

TEST_F(AviWriter, AFrameOfAnotherSizeIsRefusedAndTheClipGoesOn) {
    auto frame = bitmap(64, 48, pf24bit, 0);
    auto swapped = bitmap(48, 64, pf24bit, 1); // the same byte count in another shape
    auto deeper = bitmap(64, 48, pf32bit, 2);
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    // Swapped sides with the same byte count are still refused, so the check is on shape and not
    // only on size.
    EXPECT_EQ(aviwriter_t::add_frame(w, swapped->Handle()), AVIERR_BADFORMAT);
    EXPECT_EQ(aviwriter_t::add_frame(w, deeper->Handle()), AVIERR_BADFORMAT);
    EXPECT_FALSE(w->failed);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    EXPECT_EQ(w->next_frame, 2u);
    aviwriter_t::close(w);
    clip got = parse(path);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.indexed.size(), 2u);
    EXPECT_EQ(got.indexed[1].data, pixels(*frame));
}

TEST_F(AviWriter, ACodecThatRefusesTheFormatLeavesTheWriterDeadButClosable) {
    fake_codec fake(FAKE, u"Test codec");
    fake.script.refuse_query = fake.script.refuse_begin = true;
    auto frame = bitmap(64, 48, pf24bit, 0);
    AVICOMPRESSOPTIONS options = codec(FAKE);
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    // A codec that refuses the format kills the writer: failed is set and every later frame or
    // skip gets a generic error.
    EXPECT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), AVIERR_BADFORMAT);
    EXPECT_TRUE(w->failed);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), AVIERR_ERROR);
    EXPECT_EQ(aviwriter_t::skip_frames(w, 1), AVIERR_ERROR);
    EXPECT_EQ(aviwriter_t::close(w), 0);
    EXPECT_EQ(fake.script.compress_calls, 0);
    EXPECT_EQ(fake.script.opened, fake.script.closed);
    clip got = parse(path);
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(got.indexed.empty());
}

TEST_F(AviWriter, AFailureMidClipKeepsTheFramesBefore) {
    fake_codec fake(FAKE, u"Test codec");
    // The third compress call fails: frames are added three times before that, and skip_frames
    // never reaches the codec.
    fake.script.fail_at = 2;
    auto frame = bitmap(64, 48, pf24bit, 0);
    AVICOMPRESSOPTIONS options = codec(FAKE);
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_EQ(aviwriter_t::set_compression(w, frame->Handle(), &options), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    EXPECT_EQ(aviwriter_t::skip_frames(w, 1), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), AVIERR_COMPRESSOR);
    EXPECT_EQ(aviwriter_t::add_frame(w, frame->Handle()), AVIERR_ERROR) << "refused from now on";
    EXPECT_EQ(fake.script.compress_calls, 3);
    EXPECT_EQ(aviwriter_t::close(w), 0);
    auto probe = ffprobe(path);
    EXPECT_EQ(probe["error"], "");
    // The frame, the skipped slot and the frame written before the failure make three.
    EXPECT_EQ(probe["nb_frames"], "3");
}

TEST_F(AviWriter, AFullDiskEndsTheClipWithTheFramesItGot) {
    auto frame = bitmap(64, 48, pf24bit, 0);
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    rlimit full = saved;
    // A 64 by 48 frame at 24 bits is 9216 bytes of pixels, far more than the 100 bytes left.
    full.rlim_cur = rlim_t(st.st_size) + 100; // the disk takes no further frame
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    HRESULT refused = aviwriter_t::add_frame(w, frame->Handle());
    HRESULT after = aviwriter_t::add_frame(w, frame->Handle());
    HRESULT closed = aviwriter_t::close(w);
    // The limit and the signal are restored before any ASSERT can return early from the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(refused, AVIERR_FILEWRITE);
    EXPECT_EQ(after, AVIERR_ERROR);
    EXPECT_EQ(closed, 0);
    clip got = parse(path);
    ASSERT_EQ(got.error, "");
    // The file holds only the three frames written before the limit, no partial fourth.
    EXPECT_EQ(got.scanned.size(), 3u);
    EXPECT_EQ(ffprobe(path)["nb_frames"], "3");
}
