// AVI files written through the AVIFile calls, read back by an independent parser and by ffprobe.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/vfw/avi_output.h"
#include "platform/vfw/avifile.h"
#include "platform/vfw/icm.h"
#include "tests/platform/vfw/avi_parse.h"
#include "tests/platform/vfw/clip_writer.h"
#include "tests/platform/vfw/fake_codec.h"
#include "tests/platform/vfw/test_frames.h"

using namespace avi_test;
using tvx::test::fake_codec;

namespace {

// The handler the motion JPEG tests request; they expect it back as both the stream handler and
// the format's compression.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
// The handler each fake_codec in these tests installs under, so the compressor stream reaches the
// scripted driver.
constexpr DWORD FAKE = MAKEFOURCC('F', 'A', 'K', 'E');

// Frames 0, 1 and 5 with the slots between left empty.
const std::vector<LONG> positions_with_gap = {0, 1, 5};

} // namespace

// Slots run from 0 to the last written position, so positions 0, 1 and 5 make six slots, with 2 to
// 4 empty.
TEST(AviClip, UncompressedClipHoldsTheFrameBytesEmptySlotsAndHeaders) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    BITMAPINFOHEADER format = rgb_header(66, 48, 24);
    std::vector<std::vector<BYTE>> frames;
    {
        // The inner scope destroys the writer before parsing, so the clip is closed and its idx1
        // index written, which the test checks.
        clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), format);
        ASSERT_EQ(w.format_result, AVIERR_OK);
        for (LONG pos : positions_with_gap) {
            frames.push_back(picture(66, 48, 24, int(pos)));
            ASSERT_EQ(w.write(pos, frames.back()), AVIERR_OK);
        }
    }
    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.has_idx1);
    // clip_writer asks for dwScale 40 and dwRate 1000, i.e. 40/1000 s = 40000 microseconds a frame
    // (25 frames a second).
    EXPECT_EQ(c.avih.dwMicroSecPerFrame, 40000u);
    // The total counts empty slots too: positions 0 to 5 give 6, although only three frames were
    // written.
    EXPECT_EQ(c.avih.dwTotalFrames, 6u);
    EXPECT_EQ(c.avih.dwStreams, 1u);
    EXPECT_EQ(c.avih.dwWidth, 66u);
    EXPECT_EQ(c.avih.dwHeight, 48u);
    EXPECT_TRUE(c.avih.dwFlags & AVIF_HASINDEX);
    EXPECT_EQ(c.strh.fccType, streamtypeVIDEO);
    EXPECT_EQ(c.strh.dwScale, 40u);
    EXPECT_EQ(c.strh.dwRate, 1000u);
    EXPECT_EQ(c.strh.dwLength, 6u);
    EXPECT_EQ(c.format().biCompression, DWORD(BI_RGB));
    EXPECT_EQ(c.format().biWidth, 66);
    EXPECT_EQ(c.format().biHeight, 48);
    EXPECT_EQ(c.format().biBitCount, 24);

    // The idx1 index holds one entry for each slot; an empty slot has no data and no key frame
    // flag.
    ASSERT_EQ(c.indexed.size(), 6u);
    std::size_t next = 0;
    for (LONG pos = 0; pos < 6; ++pos) {
        const sample& s = c.indexed[std::size_t(pos)];
        EXPECT_EQ(s.ckid, fourcc("00db"));
        bool written =
            std::find(positions_with_gap.begin(), positions_with_gap.end(), pos) != positions_with_gap.end();
        if (written) {
            // next walks the frames in write order, which matches position order because
            // positions_with_gap is ascending.
            EXPECT_EQ(s.data, frames[next++]) << "position " << pos;
            EXPECT_EQ(s.flags, DWORD(AVIIF_KEYFRAME));
        } else {
            EXPECT_TRUE(s.data.empty()) << "position " << pos << " is an empty slot";
            EXPECT_EQ(s.flags, 0u);
        }
    }
    // Walking the movi list finds six chunks as well, so every empty slot is also present in the
    // file.
    ASSERT_EQ(c.scanned.size(), 6u);

    // ffprobe must agree on codec, frame size and the six slots.
    EXPECT_TRUE(probed_as(path, "rawvideo", 66, 48, 6));
}

// Position 3 is skipped, so positions 0 to 10 make eleven slots with slot 3 empty.
TEST(AviClip, MotionJpegClipIsAcceptedByFfprobe) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    BITMAPINFOHEADER format = rgb_header(720, 576, 32);
    {
        clip_writer w(path, MJPG, format);
        ASSERT_EQ(w.format_result, AVIERR_OK);
        for (LONG pos : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}) {
            auto bits = picture(720, 576, 32, int(pos));
            ASSERT_EQ(w.write(pos, bits), AVIERR_OK);
        }
    }
    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.strh.fccHandler, MJPG);
    EXPECT_EQ(c.format().biCompression, MJPG);
    ASSERT_EQ(c.indexed.size(), 11u);
    EXPECT_TRUE(c.indexed[3].data.empty());
    for (const sample& s : c.indexed) {
        EXPECT_EQ(s.ckid, fourcc("00dc"));
        if (!s.data.empty()) {
            // JPEG data opens with a 0xFF marker byte, so each non-empty sample must start with
            // it.
            EXPECT_EQ(s.data[0], 0xFF);
        }
    }

    EXPECT_TRUE(probed_as(path, "mjpeg", 720, 576, 11));
}

// The writer stays open for the whole loop, so each parse sees a clip that has not been closed.
TEST(AviClip, FileIsAWholeClipAfterEveryFrame) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    clip_writer w(path, MJPG, rgb_header(160, 120, 24));
    ASSERT_EQ(w.format_result, AVIERR_OK);
    for (LONG pos : positions_with_gap) {
        auto bits = picture(160, 120, 24, int(pos));
        ASSERT_EQ(w.write(pos, bits), AVIERR_OK);
        clip c = parse(path);
        ASSERT_EQ(c.error, "") << "after position " << pos;
        // No idx1 while the clip is open, yet the headers already count every slot: after position
        // 5 the length is 6.
        EXPECT_FALSE(c.has_idx1);
        EXPECT_EQ(c.scanned.size(), std::size_t(pos + 1));
        EXPECT_EQ(c.strh.dwLength, DWORD(pos + 1));
    }
    auto probe = ffprobe(path); // what a crash right now would leave behind
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["nb_frames"], "6");
}

// A caller's own chunk written before the first frame lands in movi ahead of the samples, where
// the idx1 index does not list it.
TEST(AviClip, DataOfTheCallersOwnGoesAheadOfTheSamplesWhereReadersSkipIt) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    std::vector<BYTE> own = {'t', 'a', 'g', 0, 7}; // an odd size: the chunk is padded
    {
        clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), rgb_header(64, 48, 24));
        ASSERT_EQ(w.format_result, AVIERR_OK);
        ASSERT_EQ(AVIFileWriteData(w.file, fourcc("JUNK"), own.data(), LONG(own.size())), AVIERR_OK);
        for (LONG pos = 0; pos < 3; ++pos) {
            auto bits = picture(64, 48, 24, int(pos));
            ASSERT_EQ(w.write(pos, bits), AVIERR_OK);
        }
        // After frames have been written, the same call is refused and the file is left unchanged.
        EXPECT_EQ(AVIFileWriteData(w.file, fourcc("JUNK"), own.data(), LONG(own.size())), AVIERR_UNSUPPORTED)
            << "only ahead of the samples";
        EXPECT_EQ(AVIFileWriteData(nullptr, fourcc("JUNK"), own.data(), 1), AVIERR_BADHANDLE);
        EXPECT_EQ(AVIFileWriteData(w.file, fourcc("JUNK"), own.data(), -1), AVIERR_BADSIZE);
    }
    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    // Four chunks in movi: the JUNK chunk and three samples, while the index below lists only the
    // samples.
    ASSERT_EQ(c.scanned.size(), 4u);
    EXPECT_EQ(c.scanned[0].ckid, fourcc("JUNK"));
    EXPECT_EQ(c.scanned[0].data, own);
    ASSERT_EQ(c.indexed.size(), 3u);
    for (const sample& s : c.indexed)
        EXPECT_EQ(s.ckid, fourcc("00db"));
    EXPECT_TRUE(probed_as(path, "rawvideo", 64, 48, 3));
}

// The first write at position 3 sets the frame size and the end position that the refused calls
// below are checked against.
TEST(AviClip, RefusesCallsThatWouldCorruptTheClip) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), rgb_header(64, 48, 24));
    ASSERT_EQ(w.format_result, AVIERR_OK);
    auto good = picture(64, 48, 24, 0);
    auto wider = picture(80, 48, 24, 0);
    ASSERT_EQ(w.write(3, good), AVIERR_OK);

    // A refused write adds no slot; the parse below still finds four.
    EXPECT_EQ(w.write(4, wider), AVIERR_BADSIZE) << "a frame of another size";
    EXPECT_EQ(w.write(2, good), AVIERR_UNSUPPORTED) << "a position before the end";
    // A null buffer and a count other than one are both rejected as bad parameters.
    EXPECT_EQ(AVIStreamWrite(w.compressed, 4, 1, nullptr, LONG(good.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);
    EXPECT_EQ(AVIStreamWrite(w.compressed, 4, 2, good.data(), LONG(good.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);
    BITMAPINFOHEADER other = rgb_header(80, 48, 24);
    EXPECT_EQ(AVIStreamSetFormat(w.compressed, 0, &other, sizeof(other)), AVIERR_UNSUPPORTED)
        << "the format is fixed";
    AVISTREAMINFOA second{};
    second.fccType = streamtypeVIDEO;
    PAVISTREAM s2 = nullptr;
    EXPECT_EQ(AVIFileCreateStreamA(w.file, &s2, &second), AVIERR_UNSUPPORTED);
    EXPECT_EQ(s2, nullptr);
    // The clip is released here so parse reads a closed file; the destructor's release then finds
    // null handles and does nothing.
    w.release();

    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.indexed.size(), 4u);
    // Slots 0 to 2 are empty and slot 3 holds the one good frame, so none of the refused calls
    // left data behind.
    EXPECT_EQ(c.indexed[3].data, good);
}

TEST(AviClip, AnInputFormatWithoutImageSizeStillTakesWholeFrames) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    BITMAPINFOHEADER format = rgb_header(66, 48, 24);
    // An RGB header may leave biSizeImage at zero; the stream must still accept a full frame and
    // store its real size in the format.
    format.biSizeImage = 0;
    clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), format);
    ASSERT_EQ(w.format_result, AVIERR_OK);
    auto bits = picture(66, 48, 24, 0);
    ASSERT_EQ(w.write(0, bits), AVIERR_OK);
    w.release();
    clip c = parse(path);
    ASSERT_EQ(c.indexed.size(), 1u);
    EXPECT_EQ(c.indexed[0].data, bits);
    EXPECT_EQ(c.format().biSizeImage, bits.size());
}

TEST(AviClip, OpeningFailsCleanly) {
    // A non-null starting value shows that a failed open sets the handle to null itself.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
    EXPECT_EQ(AVIFileOpenA(&file, "/nonexistent-folder/clip.avi", OF_WRITE | OF_CREATE, nullptr),
              AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    // /dev/full opens but every write fails, so the open already writes to the file and reports
    // the write failure.
    EXPECT_EQ(AVIFileOpenA(&file, "/dev/full", OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEWRITE);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpenA(&file, "x.avi", OF_CREATE, nullptr), AVIERR_UNSUPPORTED)
        << "creating needs writing";
}

TEST(AviClip, BackslashPathsReachTheFileSystemWithSlashes) {
    temp_folder dir;
    // The folder is created first; the test checks only that the separators are converted, not
    // that folders appear.
    mkdir((dir / "clips").c_str(), 0755);
    std::string path = dir.path().string() + "\\clips\\~temporary.avi";
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    AVIFileRelease(file);
    // With slashes the path reaches the same file, which the open and release left as a readable
    // empty clip.
    EXPECT_EQ(parse(dir / "clips/~temporary.avi").error, "");
}

// No codec is installed under XVID, so no compressor stream is made; format_result keeps its
// initial error because the format is never set.
TEST(AviCodecFailures, UnknownCodecIsNoCompressor) {
    temp_folder dir;
    clip_writer w(dir / "clip.avi", MAKEFOURCC('X', 'V', 'I', 'D'), rgb_header(64, 48, 24));
    EXPECT_EQ(w.make_result, AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(w.compressed, nullptr);
}

TEST(AviCodecFailures, CodecThatRefusesTheFormatLeavesAnEmptyReadableFile) {
    fake_codec fake(FAKE, u"Test codec");
    // The compressor stream is still created, but setting the format fails, and every later write
    // reports that same error.
    fake.script.refuse_query = fake.script.refuse_begin = true;
    temp_folder dir;
    std::string path = dir / "clip.avi";
    {
        clip_writer w(path, FAKE, rgb_header(64, 48, 24));
        EXPECT_EQ(w.make_result, AVIERR_OK);
        EXPECT_EQ(w.format_result, AVIERR_BADFORMAT);
        auto bits = picture(64, 48, 24, 0);
        EXPECT_EQ(w.write(0, bits), AVIERR_BADFORMAT);
    }
    // Every driver instance the codec handed out was destroyed by the time the writer was.
    EXPECT_EQ(fake.script.opened, fake.script.closed);
    clip c = parse(path);
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(c.indexed.empty());
}

// fail_at and throw_at count ICCompress calls from zero, so 2 hits the third frame after two good
// ones.
TEST(AviCodecFailures, FailingOrFaultingCodecKeepsTheFramesBefore) {
    struct failure_case {
        const char* what;
        int fail_at, throw_at;
        HRESULT expected;
    } cases[] = {{"error result", 2, -1, AVIERR_COMPRESSOR}, {"exception", -1, 2, AVIERR_INTERNAL}};
    // A new codec and folder for each case, so the call counters and the file start fresh.
    for (const auto& f : cases) {
        fake_codec fake(FAKE, u"Test codec");
        fake.script.fail_at = f.fail_at;
        fake.script.throw_at = f.throw_at;
        temp_folder dir;
        std::string path = dir / "clip.avi";
        {
            clip_writer w(path, FAKE, rgb_header(64, 48, 24));
            ASSERT_EQ(w.format_result, AVIERR_OK);
            for (LONG pos = 0; pos < 2; ++pos) {
                auto bits = picture(64, 48, 24, int(pos));
                ASSERT_EQ(w.write(pos, bits), AVIERR_OK);
            }
            auto bits = picture(64, 48, 24, 2);
            // An error result is reported as AVIERR_COMPRESSOR; an exception thrown by the codec
            // is caught and reported as AVIERR_INTERNAL.
            EXPECT_EQ(w.write(2, bits), f.expected) << f.what;
        }
        clip c = parse(path);
        EXPECT_EQ(c.error, "") << f.what;
        // The failed frame adds no slot: the index and ffprobe both count the two frames before
        // it.
        EXPECT_EQ(c.indexed.size(), 2u) << f.what;
        EXPECT_EQ(ffprobe(path)["nb_frames"], "2") << f.what;
    }
}

// RLIMIT_FSIZE stands in for a full disk; with SIGXFSZ ignored, a write past the limit fails
// instead of ending the process.
class AviFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override {
        restore();
        std::signal(SIGXFSZ, previous);
        // The OpenDML tests change the segment size limit, so each test puts it back to zero
        // afterwards.
        tvx::vfw::set_avi_size_limit(0);
    }
    // Only the soft limit changes; the hard limit stays as saved, so restore can raise it again.
    void limit_file_size(rlim_t bytes) {
        rlimit l = saved;
        l.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }
    void restore() { setrlimit(RLIMIT_FSIZE, &saved); }

    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(AviFullDisk, AFrameTheDiskRefusesLeavesTheFramesBeforeReadable) {
    // Disk full after three frames; the index at close either fits (space freed) or does not.
    for (bool room_for_index : {true, false}) {
        temp_folder dir;
        std::string path = dir / "clip.avi";
        {
            clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), rgb_header(64, 48, 24));
            ASSERT_EQ(w.format_result, AVIERR_OK);
            for (LONG pos = 0; pos < 3; ++pos) {
                auto bits = picture(64, 48, 24, int(pos));
                ASSERT_EQ(w.write(pos, bits), AVIERR_OK);
            }
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // A 64 × 48 × 24 frame is 64 × 3 × 48 = 9216 bytes, so 4000 bytes more than the
            // current size fits only part of it.
            limit_file_size(rlim_t(st.st_size) + 4000); // part of the next frame only
            auto bits = picture(64, 48, 24, 3);
            EXPECT_EQ(w.write(3, bits), AVIERR_FILEWRITE);
            // Lifting the limit lets the idx1 index fit at close; pinning it to the size before
            // the frame leaves no room even for that.
            if (room_for_index)
                restore();
            else
                limit_file_size(rlim_t(st.st_size)); // not one byte more
            // The release and its index writing happen under the chosen limit; the limit is lifted
            // only afterwards.
            w.release();
            restore();
        }
        clip c = parse(path);
        ASSERT_EQ(c.error, "") << "room for index: " << room_for_index;
        EXPECT_EQ(c.has_idx1, room_for_index);
        // In both cases the partly written frame is gone and the clip ends after its three whole
        // frames.
        EXPECT_EQ(c.scanned.size(), 3u);
        EXPECT_EQ(c.avih.dwTotalFrames, 3u);
        auto probe = ffprobe(path);
        EXPECT_EQ(probe["error"], "");
        EXPECT_EQ(probe["nb_frames"], "3");
    }
}

TEST_F(AviFullDisk, AClipPastOneRiffGoesOnInOpenDmlSegments) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    // 65536 bytes over 9216-byte frames leaves about six frames for each RIFF once headers are
    // counted.
    tvx::vfw::set_avi_size_limit(64 * 1024); // about six frames of 64 x 48 x 24 per segment
    std::vector<std::vector<BYTE>> frames;
    std::vector<LONG> positions;
    {
        clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), rgb_header(64, 48, 24));
        for (LONG pos = 0; pos < 44; ++pos) {
            // Positions 4, 14, 24 and 34 are skipped, so 40 frames fill 44 slots.
            if (pos % 10 == 4) continue; // an empty slot now and then, also across segments
            frames.push_back(picture(64, 48, 24, int(pos)));
            positions.push_back(pos);
            ASSERT_EQ(w.write(pos, frames.back()), AVIERR_OK) << pos;
        }
    }
    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    EXPECT_GT(c.riff_sizes.size(), 5u);
    for (std::size_t size : c.riff_sizes)
        EXPECT_LE(size, 64u * 1024);
    // The stream header and the dmlh chunk count all 44 slots across segments.
    EXPECT_EQ(c.strh.dwLength, 44u);
    EXPECT_EQ(c.dmlh_frames, 44u);
    EXPECT_TRUE(c.has_idx1);
    // avih and idx1 describe only the first RIFF, so they hold far fewer than the 44 slots.
    EXPECT_EQ(c.avih.dwTotalFrames, c.indexed.size()) << "the first RIFF counts its own frames";
    EXPECT_LT(c.indexed.size(), 10u);

    // The OpenDML index covers all 44 slots, with empty data for the skipped positions.
    ASSERT_EQ(c.odml.size(), 44u);
    ASSERT_EQ(c.scanned.size(), 44u);
    std::size_t next = 0;
    for (LONG pos = 0; pos < 44; ++pos) {
        const sample& s = c.odml[std::size_t(pos)];
        if (pos % 10 == 4) {
            EXPECT_TRUE(s.data.empty()) << pos;
        } else {
            EXPECT_EQ(s.data, frames[next++]) << pos;
            EXPECT_EQ(s.flags, DWORD(AVIIF_KEYFRAME));
        }
    }
    auto probe = ffprobe(path);
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["nb_frames"], "44");
    // nb_frames counts every slot; nb_read_frames counts only the 40 frames that hold data.
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames.size()));
}

TEST_F(AviFullDisk, AClipEndsCleanlyWhenItsLastSegmentIsFull) {
    temp_folder dir;
    std::string path = dir / "clip.avi";
    // With 9216-byte frames, one fits beside the headers in the first RIFF and two (18432 bytes)
    // in each later one.
    tvx::vfw::set_avi_size_limit(20000); // one frame in the first RIFF, two in every other
    std::size_t written = 0;
    {
        clip_writer w(path, MAKEFOURCC('D', 'I', 'B', ' '), rgb_header(64, 48, 24));
        auto bits = picture(64, 48, 24, 0);
        HRESULT result = AVIERR_OK;
        // Writing stops at the first refusal; the cap of 1000 only bounds the loop if no refusal
        // ever comes.
        for (LONG pos = 0; result == AVIERR_OK && pos < 1000; ++pos)
            if ((result = w.write(pos, bits)) == AVIERR_OK) ++written;
        EXPECT_EQ(result, AVIERR_FILEWRITE);
    }
    // Once max_segments RIFFs exist and the last is full, the next frame is refused, so the count
    // is one plus two for each later segment.
    EXPECT_EQ(written, 1 + 2 * (tvx::vfw::max_segments - 1));
    clip c = parse(path);
    ASSERT_EQ(c.error, "");
    // The refused frame still leaves a clip that parses, with exactly max_segments RIFFs holding
    // every written frame.
    EXPECT_EQ(c.riff_sizes.size(), std::size_t(tvx::vfw::max_segments));
    EXPECT_EQ(c.odml.size(), written);
    EXPECT_EQ(ffprobe(path)["nb_frames"], std::to_string(written));
}

// lpParms points into a stack array here; the call must only clear the pointer and size, not free
// the block.
TEST(AviOptions, SaveOptionsFreeLeavesTheCallersBlocksAlone) {
    BYTE state[12];
    AVICOMPRESSOPTIONS options{};
    options.lpParms = state;
    options.cbParms = sizeof(state);
    AVICOMPRESSOPTIONS* list[] = {&options};
    EXPECT_EQ(AVISaveOptionsFree(1, list), AVIERR_OK); // under ASan a free of the stack block would abort
    EXPECT_EQ(options.lpParms, nullptr);
    EXPECT_EQ(options.cbParms, 0u);
}
