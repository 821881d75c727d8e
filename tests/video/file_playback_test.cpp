// Playing an AVI file through the capture object: the file's frames reach the sample grabber (and the
// preview) in order at the file's own rate on the tick clock, pause and stop hold them, a cut clip
// plays up to its cut, a file that cannot be decoded fails as a render failure does, and frames that
// fail to decode are told in the log.

#include "capture_fixture.h"
#include "engine/recording/aviwriter.h"
#include "platform/dshow/test_signal.h"
#include "platform/dshow/video_host.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vfw/icm.h"
#include "platform/win32/ticks.h"
#include "tests/media_tools.h"
#include "tests/wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace kolbrin_test;
using namespace std::chrono_literals;

constexpr int kWidth = 640, kHeight = 480;

std::unique_ptr<TBitmap> frame_bitmap(int w = kWidth, int h = kHeight) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    return b;
}

// Records a clip as the recorder does: the test signal's frames 0 .. frames - 1 through the MJPG codec
// at 25 frames a second, with `empty` slots left empty after frame `empty_after`.
void record_clip(const fs::path& path, int frames, int empty_after = -1, int empty = 0) {
    auto b = frame_bitmap();
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_NE(w, nullptr);
    AVICOMPRESSOPTIONS options{};
    options.fccType = ICTYPE_VIDEO;
    options.fccHandler = MAKEFOURCC('M', 'J', 'P', 'G');
    ASSERT_EQ(aviwriter_t::set_compression(w, b->Handle(), &options), 0);
    for (int n = 0; n < frames; ++n) {
        // The bottom row starts the bitmap's memory, as RGB frames are stored.
        tvx::dshow::draw_test_picture(MEDIASUBTYPE_RGB24, kWidth, kHeight, n,
                                      static_cast<BYTE*>(b->ScanLine(kHeight - 1)));
        ASSERT_EQ(aviwriter_t::add_frame(w, b->Handle()), 0);
        if (n == empty_after) {
            ASSERT_EQ(aviwriter_t::skip_frames(w, DWORD(empty)), 0);
        }
    }
    ASSERT_EQ(aviwriter_t::close(w), 0);
}

// The test signal's frame counter in a picture: six seven-segment digits, 16 x 24 pixels each on a
// 20-pixel pitch, from (8, 64); -1 when the picture shows no counter.
long counter_of(TBitmap& b) {
    constexpr int left = 8, top = 64, pitch = 20, digits = 6;
    const int probes[7][2] = {{8, 0}, {14, 6}, {14, 18}, {8, 22}, {1, 18}, {1, 6}, {8, 12}};
    const int segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    long value = 0;
    for (int d = 0; d < digits; ++d) {
        int lit = 0;
        for (int s = 0; s < 7; ++s) {
            const auto* row = static_cast<const BYTE*>(b.ScanLine(top + probes[s][1]));
            const BYTE* bgr = row + 3 * (left + d * pitch + probes[s][0]);
            if ((bgr[0] + bgr[1] + bgr[2]) / 3 > 128) lit |= 1 << s;
        }
        int digit = -1;
        for (int n = 0; n < 10; ++n)
            if (segments[n] == lit) digit = n;
        if (digit < 0) return -1;
        value = value * 10 + digit;
    }
    return value;
}

// Playback keeps to the tick clock, which the test can set forward.
ULONGLONG ticks() {
    return GetTickCount64();
}

struct Seen {
    long counter;
    ULONGLONG at; // the tick clock when it was first seen
};

class FilePlayback : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        tvx::dshow::set_video_host(host);
    }
    void TearDown() override {
        CaptureTest::TearDown();
        tvx::dshow::set_video_host(nullptr);
    }

    // The counter of the grabber's current frame, -1 when no frame is copied.
    long current_counter() { return video->getFrame(bitmap.get()) ? counter_of(*bitmap) : -1; }

    // Every new counter the grabber shows, with when it was first seen, until `last` shows or the
    // deadline passes.
    std::vector<Seen> watch_until(long last, std::chrono::milliseconds limit = tvx::test::patient) {
        std::vector<Seen> seen;
        tvx::test::wait_for(
            [&] {
                const long c = current_counter();
                if (c >= 0 && (seen.empty() || seen.back().counter != c)) seen.push_back({c, ticks()});
                return c == last;
            },
            limit, 2ms);
        return seen;
    }

    // Whether the counter stays where it is while the file would have moved it on several times.
    bool counter_holds() {
        const long before = current_counter();
        std::this_thread::sleep_for(300ms);
        return before >= 0 && current_counter() == before;
    }

    // The first two new counters after `from`, as they come.
    std::vector<long> next_two_after(long from) {
        std::vector<long> seen;
        tvx::test::wait_for(
            [&] {
                const long c = current_counter();
                if (c >= 0 && c != from && (seen.empty() || seen.back() != c)) seen.push_back(c);
                return seen.size() >= 2;
            },
            tvx::test::patient, 2ms);
        return seen;
    }

    // Whether the log has a message that begins with `start` and holds `part`; it may still be coming.
    bool log_comes(const std::string& start, const std::string& part) {
        return tvx::test::wait_for([&] {
            new_log();
            return std::any_of(all_messages.begin(), all_messages.end(), [&](const std::string& m) {
                return m.rfind(start, 0) == 0 && m.find(part, start.size()) != std::string::npos;
            });
        });
    }

    static std::u16string wide(const fs::path& p) { return p.u16string(); }

    std::unique_ptr<TBitmap> bitmap = frame_bitmap();
    std::shared_ptr<tvx::dshow::CountingVideoHost> host = std::make_shared<tvx::dshow::CountingVideoHost>();
};

TEST_F(FilePlayback, RecordedClipReachesTheGrabberInOrderAtItsRate) {
    const fs::path clip = dir / "clip.avi";
    record_clip(clip, 50, 9, 3); // frame 9 stands for four slots
    TPanel panel(nullptr);
    panel.SetWidth(320);
    panel.SetHeight(240);
    video->AttachWindow(panel.Handle());
    const ULONGLONG asked = ticks();
    video->playAVI(wide(clip).c_str());
    EXPECT_TRUE(video->isopened());
    EXPECT_TRUE(video->isactive());
    EXPECT_TRUE(video->isvideosignal());
    EXPECT_TRUE(log_has_in_order({"pGraph->RenderFile", "pGraph->RenderFile...... \tok", "play stream..."}));
    BITMAPINFOHEADER* header = video->GetFrameHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, kWidth);
    EXPECT_EQ(header->biHeight, kHeight);
    EXPECT_EQ(header->biBitCount, 24);

    const std::vector<Seen> seen = watch_until(49);
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().counter, 49) << "the clip did not play to its end";
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_GT(seen[i].counter, seen[i - 1].counter) << "frames out of order at " << i;
    // A loaded machine may let frames pass unseen or show them late, but never makes them come
    // early: frame n stands n slots of 40 ms into the file, three more past the empty slots after
    // frame 9. The graph starts twice while the clip opens, which may cost the clock one slot.
    for (const Seen& s : seen) {
        const long slot = s.counter + (s.counter > 9 ? 3 : 0);
        EXPECT_GE(long(s.at - asked), (slot - 1) * 40) << "frame " << s.counter << " came early";
    }
    // The preview shows the same frames in the host window.
    EXPECT_TRUE(host->wait_for_frames(1, tvx::test::patient));
    EXPECT_EQ(host->last_window().owner, panel.Handle());
    EXPECT_EQ(host->last_width(), kWidth);
    // At the end the last frame stays.
    EXPECT_TRUE(counter_holds());
    EXPECT_EQ(current_counter(), 49);
}

// Both bounds of the rate and of a pause on the tick clock: set forward while playing, the picture
// moves on by as many frames at once; set forward while paused, it does not move, and playback
// goes on from the frame after the paused one. A loaded machine only delays what the test sees.
TEST_F(FilePlayback, PlaybackKeepsToTheTickClockAndAPauseHoldsIt) {
    const fs::path clip = dir / "clip.avi";
    record_clip(clip, 200); // 8 seconds: the test ends it long before
    const ULONGLONG asked = ticks();
    video->playAVI(wide(clip).c_str());
    ASSERT_TRUE(tvx::test::wait_for([&] { return current_counter() >= 3; }));

    const long before_jump = current_counter();
    tvx::win32::advance_ticks(2000); // 50 frames
    const std::vector<long> after_jump = next_two_after(before_jump);
    ASSERT_EQ(after_jump.size(), 2u);
    // One frame may have been on its way when the clock moved; the next is due 2 s later.
    EXPECT_GE(after_jump[1], before_jump + 50) << "playback is slower than the file's 25 frames a second";
    EXPECT_LE(after_jump[1], long(ticks() - asked) / 40 + 1) << "playback ran ahead of the clock";

    video->pause();
    EXPECT_TRUE(video->isactive()); // a paused graph still counts as running
    EXPECT_TRUE(log_has_in_order({"pause videostream"}));
    EXPECT_TRUE(counter_holds());
    const long paused_at = current_counter();
    tvx::win32::advance_ticks(4000); // 100 frames that the pause must not play
    EXPECT_TRUE(counter_holds());

    const ULONGLONG resumed = ticks();
    video->pause(); // runs it again, from where it stood
    EXPECT_TRUE(log_has_in_order({"videostream unpaused"}));
    long resumed_at = -1;
    ASSERT_TRUE(tvx::test::wait_for([&] { return (resumed_at = current_counter()) > paused_at; }));
    EXPECT_LE(resumed_at, paused_at + 2 + long(ticks() - resumed) / 40)
        << "the playback's clock ran on through the pause";

    video->stop();
    EXPECT_FALSE(video->isactive());
    EXPECT_TRUE(counter_holds());
}

// Where each frame's chunk lies in a clip (its position and its size), as ffprobe reads it.
std::vector<std::pair<long, long>> packet_places(const fs::path& clip) {
    const auto probe =
        tvx::test::run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "packet=pos,size", "-of", "default=noprint_wrappers=1", clip.string()});
    std::vector<std::pair<long, long>> places;
    long size = -1;
    std::size_t start = 0;
    while (start < probe.text.size()) {
        std::size_t end = probe.text.find('\n', start);
        if (end == std::string::npos) end = probe.text.size();
        const std::string line = probe.text.substr(start, end - start);
        if (line.rfind("size=", 0) == 0) size = std::atol(line.c_str() + 5);
        if (line.rfind("pos=", 0) == 0) places.emplace_back(std::atol(line.c_str() + 4), size);
        start = end + 1;
    }
    return places;
}

TEST_F(FilePlayback, CutClipPlaysUpToItsCut) {
    const fs::path clip = dir / "clip.avi";
    record_clip(clip, 40);
    const auto places = packet_places(clip);
    ASSERT_EQ(places.size(), 40u);
    // Cut inside frame 25's data: no index, frame 24 the last whole one.
    const auto [position, size] = places[25];
    fs::resize_file(clip, std::uintmax_t(position + 8 + size / 2));

    video->playAVI(wide(clip).c_str());
    ASSERT_TRUE(video->isactive());
    const std::vector<Seen> seen = watch_until(24);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().counter, 24);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].counter, seen[i - 1].counter);
    EXPECT_TRUE(counter_holds());
    EXPECT_EQ(current_counter(), 24);
}

// A clip whose every frame is damaged where its JPEG begins plays no picture, and says so in the log:
// the first frame that fails, and at the end how many of those played failed.
TEST_F(FilePlayback, FramesThatFailToDecodeAreToldInTheLog) {
    const fs::path clip = dir / "clip.avi";
    record_clip(clip, 5);
    {
        std::fstream f(clip, std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [position, size] : packet_places(clip)) {
            f.seekp(position);  // the frame's data, as ffprobe tells it
            f.write("\0\0", 2); // no JPEG start marker
        }
    }
    video->playAVI(wide(clip).c_str());
    ASSERT_TRUE(video->isactive());
    const std::string source = "file source: " + clip.string() + ": ";
    ASSERT_TRUE(log_comes(source + "frame ", " cannot be decoded"))
        << "no line for the first frame that failed";
    ASSERT_TRUE(log_comes(source, " frames played could not be decoded"))
        << "no line at the end of the stream";
    std::vector<std::string> lines;
    for (const std::string& m : all_messages)
        if (m.rfind(source, 0) == 0) lines.push_back(m.substr(source.size()));
    ASSERT_EQ(lines.size(), 2u) << "one line for the first failure, one at the end";
    EXPECT_EQ(lines[0].rfind("frame ", 0), 0u) << lines[0];
    // A loaded machine may skip late frames, so fewer than 5 may have been played; each one failed.
    unsigned failed = 0, played = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%u of %u frames played could not be decoded", &failed, &played),
              2)
        << lines[1];
    EXPECT_GE(failed, 1u);
    EXPECT_EQ(failed, played);
    EXPECT_FALSE(video->getFrame(bitmap.get())) << "a picture from a clip whose frames all fail";
}

struct Unplayable {
    const char* name;
    // Makes the file in dir and returns its path.
    fs::path (*make)(const fs::path& dir);
    const char* error_text;
};

fs::path h264_clip(const fs::path& dir) {
    fs::path p = dir / "h264.avi";
    tvx::test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                         "-frames:v", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p", p.string()});
    return p;
}

fs::path text_file(const fs::path& dir) {
    fs::path p = dir / "notes.avi";
    std::ofstream(p) << "not a clip\n";
    return p;
}

fs::path missing_file(const fs::path& dir) {
    return dir / "missing.avi";
}

// A name the code page cannot hold whole must not open the file whose name holds '?' in its place.
fs::path name_outside_the_code_page(const fs::path& dir) {
    record_clip(dir / "evidence_?.avi", 5);
    return dir / u8"evidence_\u00fc.avi";
}

class UnplayableFile : public FilePlayback, public ::testing::WithParamInterface<Unplayable> {};

TEST_P(UnplayableFile, FailsAsARenderFailureWithTheLogLine) {
    const fs::path file = GetParam().make(dir);
    if (GetParam().make == h264_clip) {
        ASSERT_TRUE(fs::exists(file)) << "ffmpeg made no h264 clip";
    }
    video->playAVI(wide(file).c_str());
    EXPECT_FALSE(video->isopened());
    EXPECT_FALSE(video->isactive());
    EXPECT_FALSE(video->getFrame(bitmap.get()));
    EXPECT_TRUE(log_has_in_order(
        {"initialization... ok", "pGraph->RenderFile", "open 'Video Renderer'",
         std::string("pGraph->RenderFile...... ") + GetParam().error_text,
         "rendIn->ConnectedTo... The operation cannot be performed because the pins are not connected."}));
    // The object goes on: a good clip plays on it next.
    const fs::path clip = dir / "clip.avi";
    record_clip(clip, 5);
    video->playAVI(wide(clip).c_str());
    EXPECT_TRUE(video->isactive());
    EXPECT_FALSE(watch_until(4).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnplayableFile,
    ::testing::Values(
        Unplayable{"H264Clip", h264_clip, "Cannot play back the file: the format is not supported."},
        Unplayable{"NotAnAviFile", text_file, "The file format is invalid."},
        Unplayable{"MissingFile", missing_file, "The system cannot find the file specified."},
        Unplayable{"NameOutsideTheCodePage", name_outside_the_code_page, "An argument is not valid."}),
    [](const ::testing::TestParamInfo<Unplayable>& info) { return std::string(info.param.name); });

// Other tools' AVI files: ffmpeg's Motion JPEG and uncompressed ones play as well.
TEST_F(FilePlayback, FfmpegMjpegAndRawvideoFilesPlay) {
    for (const char* codec : {"mjpeg", "rawvideo"}) {
        SCOPED_TRACE(codec);
        const fs::path file = dir / (std::string(codec) + ".avi");
        std::vector<std::string> command = {
            "ffmpeg",    "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
            "-frames:v", "10", "-c:v",  codec};
        if (std::string(codec) == "rawvideo") command.insert(command.end(), {"-pix_fmt", "bgr24"});
        command.push_back(file.string());
        ASSERT_EQ(tvx::test::run_tool(command).exit_status, 0);
        video->playAVI(wide(file).c_str());
        ASSERT_TRUE(video->isactive());
        auto small = frame_bitmap(320, 240);
        EXPECT_TRUE(tvx::test::wait_for([&] { return video->getFrame(small.get()); }));
        // testsrc's picture, not a blank frame.
        const auto* low = static_cast<const BYTE*>(small->ScanLine(239));
        const std::vector<BYTE> pixels(low, low + 320 * 240 * 3);
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), long(pixels.size()));
    }
}

} // namespace
