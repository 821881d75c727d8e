// The recorder with its real thread on test-signal cameras: clips in the clip store, read back with
// ffprobe and ffmpeg.

#include "engine/recording/framecap.h"

#include "engine/config/config.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/cliplist.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/qt_app.h"
#include "platform/vfw/codec_driver.h"
#include "platform/vfw/codec_mjpg.h"
#include "platform/win32/beep.h"
#include "platform/win32/localtime.h"
#include "platform/win32/ticks.h"
#include "tests/engine/recording/clip_files.h"
#include "tests/media_tools.h"
#include "tests/report_capture.h"
#include "tests/thread_names.h"
#include "tests/wait.h"
#include "video/log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tvx::dshow::TestSignalConfig;

constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD VIDC = MAKEFOURCC('v', 'i', 'd', 'c');

using tvx::test::run_tool;

// The conditions read folders and files: asked every 10 ms.
template <class Condition>
bool wait_until(Condition&& done, std::chrono::milliseconds limit = tvx::test::patient) {
    return tvx::test::wait_for(std::forward<Condition>(done), limit, 10ms);
}

// A field of the recorder's record written whole, as the console writes it while the thread reads it.
template <class T> void store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// The video stream as ffprobe reads it: key -> value.
std::map<std::string, std::string> probe(const fs::path& clip) {
    return tvx::test::ffprobe_video(
        clip.string(), "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_packets,duration",
        {"-count_packets"});
}

int probed(const fs::path& clip, const std::string& key) {
    return std::atoi(probe(clip)[key].c_str());
}

// The first frame decoded as top-down B, G, R rows.
std::vector<BYTE> first_frame(const fs::path& clip) {
    const std::string raw = run_tool({"ffmpeg", "-v", "error", "-i", clip.string(), "-frames:v", "1", "-f",
                                      "rawvideo", "-pix_fmt", "bgr24", "-"})
                                .text;
    return std::vector<BYTE>(raw.begin(), raw.end());
}

// The stream position of every frame the clip holds, in order; empty slots hold none.
std::vector<int> frame_positions(const fs::path& clip) {
    const std::string text = run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "packet=pts", "-of", "csv=p=0", clip.string()})
                                 .text;
    std::vector<int> positions;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) positions.push_back(std::atoi(text.c_str() + start));
        start = end + 1;
    }
    return positions;
}

// The test signal's frame counter of every frame the clip holds, in order, read from the decoded
// pictures: six seven-segment digits, 16 x 24 pixels each on a 20-pixel pitch, from (8, 64).
std::vector<long> frame_counters(const fs::path& clip) {
    constexpr int left = 8, top = 64, pitch = 20, digits = 6, width = digits * pitch, height = 24;
    const std::string crop = "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":" +
                             std::to_string(left) + ":" + std::to_string(top);
    const std::string raw = run_tool({"ffmpeg", "-v", "error", "-i", clip.string(), "-fps_mode",
                                      "passthrough", "-vf", crop, "-f", "rawvideo", "-pix_fmt", "gray", "-"})
                                .text;
    // Where each segment of a digit is lit (a, b, c, d, e, f, g), and the segments of 0 to 9.
    const int probes[7][2] = {{8, 0}, {14, 6}, {14, 18}, {8, 22}, {1, 18}, {1, 6}, {8, 12}};
    const int segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    std::vector<long> counters;
    for (std::size_t frame = 0; (frame + 1) * width * height <= raw.size(); ++frame) {
        const char* picture = raw.data() + frame * width * height;
        long value = 0;
        for (int d = 0; d < digits; ++d) {
            int lit = 0;
            for (int s = 0; s < 7; ++s) {
                const int x = d * pitch + probes[s][0], y = probes[s][1];
                if (static_cast<unsigned char>(picture[y * width + x]) > 128) lit |= 1 << s;
            }
            int digit = -1;
            for (int n = 0; n < 10; ++n)
                if (segments[n] == lit) digit = n;
            if (digit < 0) return {}; // not a counter: the picture is not the test signal's
            value = value * 10 + digit;
        }
        counters.push_back(value);
    }
    return counters;
}

std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    if (!fs::is_directory(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension) found.push_back(entry.path());
    return found;
}

std::vector<fs::path> clip_videos() {
    std::vector<fs::path> videos;
    for (auto& p : files_in("clips", ".avi"))
        if (p.filename() != "~temporary.avi") videos.push_back(p);
    return videos;
}

std::vector<fs::path> thumbnails() {
    return files_in("clips/thumbnail", ".jpg");
}

// The height of "0" plus 1 in the recorder's band font.
int band_line_height() {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(16, 16);
    b.Canvas()->Font()->SetName("Arial");
    b.Canvas()->Font()->SetSize(11);
    b.Canvas()->Font()->SetStyle(b.Canvas()->Font()->Style() << fsBold);
    return b.Canvas()->TextHeight("0") + 1;
}

// A tick count ahead of the clock that is `offset` into a 2^32 block, so the clock only moves forward.
ULONGLONG ahead_at(ULONGLONG offset) {
    const ULONGLONG now = GetTickCount64();
    ULONGLONG target = (now & ~0xFFFFFFFFull) + offset;
    if (target <= now) target += 0x100000000ull;
    return target;
}

struct listed_clip {
    std::string name;
    cliprecord_t record;
};

std::vector<listed_clip> listed_clips() {
    cliplist_t store;
    store.scan();
    std::vector<listed_clip> out;
    for (std::size_t i = 0; i < store.count(); ++i)
        out.push_back({store.at(i).name.c_str(), store.at(i).record});
    return out;
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_qt();
        old_dir = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("framecap_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        ASSERT_TRUE(kolbrin::reopen_log((dir / "Kolbrin.log").c_str()));
        tvx::dshow::list_system_devices(false, false);
        tvx::win32::set_beep_sink([this](DWORD freq, DWORD ms) {
            std::lock_guard lock(beep_guard);
            beeps.emplace_back(freq, ms);
        });
        cfg.change([] {
            cfg.codec_type = 0;
            cfg.codec_handler = 0;
            cfg.deinterlace = 0;
            cfg.label_format = 0;
            std::strcpy(cfg.locations[0], "Test");
        });
    }

    void TearDown() override {
        recorder.reset();
        for (auto& d : devices)
            tvx::dshow::remove_test_signal_device(d);
        tvx::win32::set_beep_sink({});
        tvx::dshow::list_system_devices(true, true);
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    static TestSignalConfig device_of(LONG width, LONG height) {
        TestSignalConfig c;
        c.capabilities = {{MEDIASUBTYPE_YUY2, {width, height}, {width, height}, 1, 1}};
        return c;
    }

    // A running capture object, made as the console makes it.
    CVIDEO* connect(const TestSignalConfig& config = device_of(640, 480), bool run = true) {
        devices.push_back(tvx::dshow::add_test_signal_device(config));
        CVIDEO* video = CVIDEO::create();
        video->SwitchPreviewMode(true);
        video->SetDeinterlaceMode(false);
        EXPECT_TRUE(video->open(nullptr));
        if (run) video->play();
        video->set_videosize(int(config.capabilities[0].max_size.cx));
        return video;
    }

    void start_recorder() { recorder = std::make_unique<framecap_t>(); }

    void connect_recorder(const TestSignalConfig& config = device_of(640, 480)) {
        start_recorder();
        recorder->camera.reset(connect(config));
        ASSERT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); })) << "no writer made ready";
    }

    // As the console does: each field is written whole, since the recorder thread reads them meanwhile.
    void fill_record(LONG speed) {
        cliprecord_t& r = recorder->record;
        store(r.speed1, speed);
        store(r.speed2, LONG(0));
        store(r.test_speed, speed);
        store(r.limit, LONG(60));
        store(r.direction, LONG(0));
        store(r.radar_ok, BYTE(1));
        store(r.mode, LONG(0));
        recorder->live_speed.store(speed);
    }

    // Starts a clip and waits for its first frame (its thumbnail); clip_asked, clip_due and
    // clip_began then hold the tick counts of the request, of its deadline and of the moment the
    // first frame was seen (it was taken before that). A machine so loaded that the recorder thread
    // could not take a first frame before the deadline of a short clip rightly gets no clip: the
    // request is made again, and the test says so.
    void start_clip(int seconds, LONG speed = 72) {
        constexpr int attempts = 5;
        for (int attempt = 1;; ++attempt) {
            const std::size_t before = thumbnails().size();
            fill_record(speed);
            clip_asked = GetTickCount64();
            recorder->start_record(seconds);
            clip_due = recorder->deadline.load();
            ASSERT_NE(clip_due, 0u);
            const bool seen = wait_until(
                [&] { return thumbnails().size() > before || recorder->deadline.load() != clip_due; });
            clip_began = GetTickCount64();
            if (thumbnails().size() > before) return;
            ASSERT_TRUE(seen) << "the clip never began";
            ASSERT_LT(attempt, attempts) << "the recorder never took a first frame in time";
            std::printf("note: the machine held the recorder thread up past the deadline of a %d s clip "
                        "before its first frame (no clip, as designed); asked again\n",
                        seconds);
        }
    }

    bool wait_for_clip_flag() {
        return wait_until([this] { return recorder->new_clip_ready.load() == 1; });
    }

    // Waits until the clip being recorded holds `frames` frames more than when it was called: each
    // frame of the test camera adds its picture to the temporary file.
    static bool wait_for_frames(int frames, std::uintmax_t frame_bytes = 640u * 480 * 3) {
        const auto size = [] {
            std::error_code error;
            const std::uintmax_t bytes = fs::file_size("clips/~temporary.avi", error);
            return error ? 0 : bytes;
        };
        const std::uintmax_t before = size();
        return wait_until([&] { return size() >= before + std::uintmax_t(frames) * frame_bytes; });
    }

    std::size_t beep_count() {
        std::lock_guard lock(beep_guard);
        return beeps.size();
    }

    ULONGLONG clip_asked = 0, clip_due = 0, clip_began = 0;
    fs::path old_dir, dir;
    std::vector<std::shared_ptr<tvx::dshow::TestSignalDevice>> devices;
    std::unique_ptr<framecap_t> recorder;
    std::mutex beep_guard;
    std::vector<std::pair<DWORD, DWORD>> beeps;
};

// Every listed clip has a video ffprobe reads with frames, and no file is left without its partner.
void expect_store_consistent() {
    const auto clips = listed_clips();
    EXPECT_EQ(clips.size(), clip_videos().size()) << "a video without a valid thumbnail";
    EXPECT_EQ(clips.size(), thumbnails().size()) << "a thumbnail without its video";
    std::set<std::string> names;
    for (const auto& clip : clips) {
        EXPECT_TRUE(names.insert(clip.name).second) << clip.name;
        auto video = probe(fs::path("clips") / (clip.name + ".avi"));
        EXPECT_EQ(video["r_frame_rate"], "25/1") << clip.name;
        EXPECT_GT(std::atoi(video["nb_read_packets"].c_str()), 0) << clip.name;
    }
}

TEST_F(Recorder, ThreeSecondClipIsListedWithTrailerFramesAtTwentyFiveAndTheBand) {
    connect_recorder();
    const long camera_late = devices.front()->frames_late();
    start_clip(3);
    {
        std::lock_guard lock(beep_guard);
        const std::vector<std::pair<DWORD, DWORD>> two_short = {{5000, 100}, {5000, 100}};
        EXPECT_EQ(beeps, two_short);
    }
    EXPECT_TRUE(clip_videos().empty()) << "the video is named only when the clip ends";
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(recorder->deadline.load(), 0u);
    const bool camera_on_time = devices.front()->frames_late() == camera_late;

    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].record.speed1, 72);
    EXPECT_EQ(clips[0].record.limit, 60);
    EXPECT_EQ(clips[0].record.radar_ok, 1);
    EXPECT_EQ(clips[0].name.size(), 15u);
    const fs::path clip = fs::path("clips") / (clips[0].name + ".avi");

    auto video = probe(clip);
    EXPECT_EQ(video["codec_name"], "rawvideo");
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    // One stream position per 40 ms slot from the first frame to the deadline: the clip plays as long
    // as it was recorded. The first frame came between the request and the moment its thumbnail was
    // seen; nothing can make the clip longer than from the request to its deadline.
    const int positions = std::atoi(video["nb_frames"].c_str());
    const int slots = int(tvx::recording::frame_period_ms);
    EXPECT_LE(positions, int(clip_due - clip_asked) / slots + 1);
    const int covered = int(clip_due - clip_began) / slots - 1;
    if (camera_on_time) {
        EXPECT_GE(positions, covered);
    } else if (positions < covered) {
        // A machine that held the camera's thread up held the recorder's as well.
        std::printf("note: %d of the clip's last %d slots are missing: the machine held its threads up\n",
                    covered - positions, covered);
    }

    // The band: the top edges of the six boxes, in the outline colour, at the line height of the font.
    const std::vector<BYTE> frame = first_frame(clip);
    ASSERT_EQ(frame.size(), 640u * 480 * 3);
    const float scale = float(band_line_height()) / 19.f;
    const float units[] = {160, 105, 95, 75, 91, 91};
    int x0 = 5;
    for (int b = 0; b < 6; ++b) {
        const int width = int(scale * units[b]);
        for (int x = x0; x < x0 + width; ++x) {
            const BYTE* px = &frame[(3 * 640 + x) * 3];
            ASSERT_TRUE(px[0] == 0x40 && px[1] == 0x40 && px[2] == 0x40) << "box " << b << " x " << x;
        }
        x0 += width + 2;
    }

    TJPEGImage jpeg;
    jpeg.LoadFromFile("clips\\thumbnail\\" + clips[0].name + ".jpg");
    EXPECT_EQ(jpeg.Width(), 128);
    EXPECT_EQ(jpeg.Height(), 128);
}

TEST_F(Recorder, TenSecondClipShowsEachCameraFrameOnceInItsSlot) {
    connect_recorder();
    const long camera_late = devices.front()->frames_late();
    start_clip(10);
    ASSERT_TRUE(wait_for_clip_flag());
    const bool camera_on_time = devices.front()->frames_late() == camera_late;
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    const fs::path clip = fs::path("clips") / (clips[0].name + ".avi");
    const std::vector<int> positions = frame_positions(clip);
    const std::vector<long> counters = frame_counters(clip);
    ASSERT_EQ(counters.size(), positions.size());
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions.front(), 0);
    // The clip reaches the slot of its deadline, unless the machine held its threads up.
    const int covered = int(clip_due - clip_began) / int(tvx::recording::frame_period_ms) - 2;
    if (camera_on_time)
        EXPECT_GE(positions.back(), covered);
    else if (positions.back() < covered)
        std::printf("note: the clip ends %d slots short: the machine held its threads up\n",
                    covered - positions.back());
    // The counter moves on one step per 40 ms of the camera's clock, dropped frames included, and
    // the positions one per 40 ms of the recorder's: over the clip the two agree.
    const long drift =
        std::abs((counters.back() - counters.front()) - (positions.back() - positions.front()));
    // Between two frames of the clip the counter moves on by as many slots as lie between them, empty
    // ones included: a frame after empty slots is the camera's frame of its own slot. A camera frame
    // written twice shows as a counter that moves less, a lost one as a counter that moves more.
    int repeated = 0, lost = 0, empty = 0;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const long moved = counters[i] - counters[i - 1], slots = positions[i] - positions[i - 1];
        repeated += moved < slots ? int(slots - moved) : 0;
        lost += moved > slots ? int(moved - slots) : 0;
        empty += int(slots - 1);
    }
    // An empty slot is one whose camera frame the clip lacks: the recorder was held up past it. The
    // camera's own frame times say how much the machine held threads up: the frames it sent late. The
    // recorder may be held up a little longer than the camera, but not past a few slots more; while
    // the camera kept its time over the whole clip, every one of its frames is in the clip once, empty
    // slots or not.
    const long camera_late_in_clip = devices.front()->frames_late() - camera_late;
    const int slots = positions.back() + 1;
    std::printf("note: %d of %d slots empty, %d frames repeated, %d lost, clocks %ld slots apart; the camera "
                "was late with %ld frames\n",
                empty, slots, repeated, lost, drift, camera_late_in_clip);
#if !defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the recorder's own work on a frame can outlast a slot, which is no load of
    // the machine's: only the other builds can tell a recorder that leaves slots empty.
    EXPECT_LE(empty, 3 * camera_late_in_clip + slots / 20)
        << "slots left empty that the machine's load does not explain";
#endif
    if (camera_on_time) {
        EXPECT_LE(drift, 1);
        EXPECT_EQ(repeated, 0);
        EXPECT_EQ(lost, 0);
    }
}

TEST_F(Recorder, TrailerIsValidWhileTheConsoleRewritesTheSpeedEveryMoment) {
    connect_recorder();
    std::atomic<bool> rewriting{true};
    std::thread console([&] {
        for (LONG speed = 0; rewriting.load(); speed = (speed + 1) % 200)
            recorder->live_speed.store(speed);
    });
    start_clip(1);
    const bool flagged = wait_for_clip_flag();
    rewriting.store(false);
    console.join();
    ASSERT_TRUE(flagged);
    EXPECT_EQ(listed_clips().size(), 1u);
}

// The white text pixels of the band's fourth box (the current speed) when it shows `speed`, as the
// band draws it on a black 640 x 480 frame.
std::set<int> current_speed_pixels(int speed) {
    TBitmap reference;
    reference.SetPixelFormat(pf24bit);
    reference.SetSize(640, 480);
    overlay_t overlay{};
    std::set<int> white;
    {
        TCanvas* canvas = reference.Canvas();
        canvas_lock lock(canvas);
        canvas->Brush()->SetColor(clBlack);
        canvas->FillRect(Rect(0, 0, 640, 480));
        set_overlay_colors(0);
        const int h = select_band_tools(canvas, 11);
        draw_overlay_band(canvas, &overlay, h, true, speed);
        // The fourth box starts after boxes of 160, 105 and 95 units of h / 19 and their gaps.
        const float unit = float(h) / 19.f;
        const int left = 5 + int(unit * 160) + 2 + int(unit * 105) + 2 + int(unit * 95) + 2;
        for (int y = 4; y < h + 3; ++y)
            for (int x = left; x < left + int(unit * 75); ++x)
                if (canvas->Pixel(x, y) == TColor(0xFFFFFF)) white.insert(y * 640 + x);
    }
    return white;
}

// The band's current speed is the console's live speed at each frame, not the test speed of the
// clip's record (which stays as the clip began).
TEST_F(Recorder, TheBandShowsTheLiveSpeedWhileTheRecordKeepsItsOwn) {
    const std::set<int> shown = current_speed_pixels(188), recorded = current_speed_pixels(72);
    std::vector<int> only_shown, only_recorded;
    std::set_difference(shown.begin(), shown.end(), recorded.begin(), recorded.end(),
                        std::back_inserter(only_shown));
    std::set_difference(recorded.begin(), recorded.end(), shown.begin(), shown.end(),
                        std::back_inserter(only_recorded));
    ASSERT_FALSE(only_shown.empty());
    ASSERT_FALSE(only_recorded.empty());

    connect_recorder();
    fill_record(72);
    recorder->live_speed.store(188);
    recorder->start_record(1);
    ASSERT_TRUE(wait_for_clip_flag());
    const auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].record.test_speed, 72);
    const std::vector<BYTE> frame = first_frame(fs::path("clips") / (clips[0].name + ".avi"));
    ASSERT_EQ(frame.size(), 640u * 480 * 3);
    const auto white = [&](int at) {
        const BYTE* px = &frame[std::size_t(at) * 3];
        return px[0] == 0xFF && px[1] == 0xFF && px[2] == 0xFF;
    };
    for (int at : only_shown)
        ASSERT_TRUE(white(at)) << "x " << at % 640 << " y " << at / 640 << ": 188 is not drawn";
    EXPECT_FALSE(std::all_of(only_recorded.begin(), only_recorded.end(), white)) << "72 is drawn";
}

TEST_F(Recorder, CodecChangedWhileIdleReplacesThePreparedWriter) {
    connect_recorder();
    ASSERT_EQ(probe("clips/~temporary.avi")["codec_name"], "rawvideo");
    cfg.change([] {
        cfg.codec_type = VIDC;
        cfg.codec_handler = MJPG;
    });
    ASSERT_TRUE(wait_until([] { return probe("clips/~temporary.avi")["codec_name"] == "mjpeg"; }));
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(probe(fs::path("clips") / (clips[0].name + ".avi"))["codec_name"], "mjpeg");
}

// The built-in Motion JPEG codec with a tap on what it is given to compress.
class tapped_motion_jpeg {
public:
    tapped_motion_jpeg() {
        tvx::vfw::remove_codec(VIDC, MJPG);
        tvx::vfw::codec_class tapped = tvx::vfw::mjpg_codec_class();
        tapped.open = [inputs = inputs](UINT mode) -> std::unique_ptr<tvx::vfw::codec_driver> {
            auto inner = tvx::vfw::mjpg_codec_class().open(mode);
            if (!inner) return nullptr;
            return std::make_unique<tap>(std::move(inner), inputs);
        };
        tvx::vfw::install_codec(tapped);
    }
    ~tapped_motion_jpeg() {
        tvx::vfw::remove_codec(VIDC, MJPG);
        tvx::vfw::install_codec(tvx::vfw::mjpg_codec_class());
    }
    // The formats of the frames compressed so far, by their compression code.
    std::multiset<DWORD> compressed() const {
        std::lock_guard lock(inputs->guard);
        return inputs->codes;
    }

private:
    struct seen {
        mutable std::mutex guard;
        std::multiset<DWORD> codes;
    };
    class tap final : public tvx::vfw::codec_driver {
    public:
        tap(std::unique_ptr<tvx::vfw::codec_driver> inner, std::shared_ptr<seen> inputs)
            : inner(std::move(inner)), inputs(std::move(inputs)) {}
        LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) override {
            if (msg == ICM_COMPRESS) {
                std::lock_guard lock(inputs->guard);
                inputs->codes.insert(reinterpret_cast<ICCOMPRESS*>(first)->lpbiInput->biCompression);
            }
            return inner->message(msg, first, second);
        }

    private:
        std::unique_ptr<tvx::vfw::codec_driver> inner;
        std::shared_ptr<seen> inputs;
    };
    std::shared_ptr<seen> inputs = std::make_shared<seen>();
};

// A picture of a 24-bit bitmap: B, G, R bytes, top row first.
std::vector<BYTE> rows_of(TBitmap& bitmap) {
    std::vector<BYTE> bytes;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const BYTE*>(bitmap.ScanLine(y));
        bytes.insert(bytes.end(), row, row + 3 * bitmap.Width());
    }
    return bytes;
}

// The thumbnail of camera frame n of the test signal as the recorder makes it: the frame with its
// fields doubled, without the band, stretched onto 128 x 128 pixels.
std::vector<BYTE> thumbnail_of_camera_frame(long n, int width, int height) {
    std::vector<BYTE> bottom_up(std::size_t(width) * std::size_t(height) * 3);
    tvx::dshow::draw_test_picture(MEDIASUBTYPE_RGB24, width, height, n, bottom_up.data());
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.ScanLine(y),
                    bottom_up.data() + std::size_t(height - 1 - y) * std::size_t(width) * 3,
                    std::size_t(width) * 3);
    ::double_fields(&frame, false);
    TBitmap thumbnail;
    thumbnail.SetPixelFormat(pf24bit);
    thumbnail.SetSize(128, 128);
    thumbnail.Canvas()->StretchDraw(TRect{-21, 0, 170, 128}, &frame);
    return rows_of(thumbnail);
}

// Mean difference per byte of two pictures of the same size.
double difference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 255 : sum / double(a.size());
}

// Which camera frame a clip's thumbnail shows, of those within `span` of frame `near`: the one it is
// closest to, with how close.
std::pair<long, double> camera_frame_of_thumbnail(const std::string& name, long near, long span, int width,
                                                  int height) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile("clips\\thumbnail\\" + name + ".jpg");
    TBitmap shown;
    shown.SetPixelFormat(pf24bit);
    shown.SetSize(128, 128);
    shown.Canvas()->Draw(0, 0, &jpeg);
    const std::vector<BYTE> thumbnail = rows_of(shown);
    std::pair<long, double> best{-1, 255};
    for (long n = std::max(0L, near - span); n <= near + span; ++n)
        if (const double d = difference(thumbnail, thumbnail_of_camera_frame(n, width, height));
            d < best.second)
            best = {n, d};
    return best;
}

// The luma of the top rows of every frame of a clip, `rows` rows of `width` pixels each.
std::vector<std::vector<BYTE>> top_rows(const fs::path& clip, int width, int rows) {
    const std::string raw =
        run_tool({"ffmpeg", "-v", "error", "-i", clip.string(), "-fps_mode", "passthrough", "-vf",
                  "crop=" + std::to_string(width) + ":" + std::to_string(rows) + ":0:0", "-f", "rawvideo",
                  "-pix_fmt", "gray", "-"})
            .text;
    std::vector<std::vector<BYTE>> frames;
    const std::size_t size = std::size_t(width) * std::size_t(rows);
    for (std::size_t at = 0; at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    return frames;
}

TEST_F(Recorder, MotionJpegClipOfAYcbcrCameraHoldsTheCameraFramesUprightInOrderWithBandAndThumbnail) {
    tapped_motion_jpeg codec;
    cfg.codec_type = VIDC;
    cfg.codec_handler = MJPG;
    constexpr int width = 720, height = 576;
    connect_recorder(device_of(width, height));
    start_clip(2);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    const fs::path clip = fs::path("clips") / (clips[0].name + ".avi");
    auto video = probe(clip);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    // The codec was given the camera's own YUY2 frames, never an RGB picture of them.
    const std::multiset<DWORD> compressed = codec.compressed();
    ASSERT_FALSE(compressed.empty());
    EXPECT_EQ(compressed.count(MAKEFOURCC('Y', 'U', 'Y', '2')), compressed.size());
    // The test signal's counter reads in every frame: the frames are the camera's, upright, in order
    // (a slot the camera was late for repeats its last frame).
    const std::vector<long> counters = frame_counters(clip);
    // How many frames a loaded machine lets the recorder take is not this test's business.
    ASSERT_GE(counters.size(), 5u);
    for (std::size_t i = 1; i < counters.size(); ++i)
        EXPECT_GE(counters[i], counters[i - 1]) << "frame " << i;
    EXPECT_GT(counters.back(), counters.front());

    // The band on every frame: the top edges of its six boxes, a grey line across the colour bars.
    const float scale = float(band_line_height()) / 19.f;
    const float units[] = {160, 105, 95, 75, 91, 91};
    std::vector<int> edge;
    for (int b = 0, x0 = 5; b < 6; ++b) {
        const int box = int(scale * units[b]);
        for (int x = x0; x < x0 + box; ++x)
            edge.push_back(x);
        x0 += box + 2;
    }
    const int outline_luma = 0x40;
    const auto tops = top_rows(clip, width, 8);
    ASSERT_EQ(tops.size(), counters.size());
    for (std::size_t f = 0; f < tops.size(); ++f) {
        const auto grey = std::count_if(edge.begin(), edge.end(), [&](int x) {
            return std::abs(int(tops[f][3 * width + x]) - outline_luma) <= 32;
        });
        EXPECT_GE(grey * 10, long(edge.size()) * 9) << "no band on frame " << f;
    }

    // The thumbnail shows the clip's first frame.
    const auto [shown, off] = camera_frame_of_thumbnail(clips[0].name, counters.front(), 6, width, height);
    EXPECT_EQ(shown, counters.front()) << "the thumbnail shows another camera frame";
    EXPECT_LT(off, 12.0) << "the thumbnail is no picture of the camera";
}

TEST_F(Recorder, CodecThatIsNotInstalledStillGivesAListedClip) {
    cfg.codec_type = VIDC;
    cfg.codec_handler = MAKEFOURCC('N', 'O', 'N', 'E');
    connect_recorder();
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(probe(fs::path("clips") / (clips[0].name + ".avi"))["codec_name"], "rawvideo");
}

TEST_F(Recorder, ItsThreadsAndTheCamerasAreNamed) {
    connect_recorder();
    EXPECT_TRUE(tvx::test::thread_named("recorder"));
    EXPECT_TRUE(tvx::test::thread_named("photo"));
    EXPECT_TRUE(tvx::test::thread_named("capture"));
}

// The place is rewritten while clips begin: each clip takes one whole place, never a mix of two.
TEST_F(Recorder, PlaceRewrittenWhileClipsBeginIsTakenWhole) {
    connect_recorder();
    const std::string places[] = {std::string(200, 'A'), std::string(120, 'B')};
    std::atomic<bool> rewriting{true};
    std::thread dialog([&] {
        for (int n = 0; rewriting.load(); ++n)
            cfg.change([&] {
                std::memset(cfg.locations, 0, sizeof cfg.locations);
                std::strcpy(cfg.locations[0], places[n % 2].c_str());
            });
    });
    std::set<std::string> taken;
    for (int clip = 0; clip < 3; ++clip) {
        start_clip(600);
        recorder->stop_record();
        ASSERT_TRUE(wait_for_clip_flag());
        recorder->new_clip_ready.store(0);
        taken.insert(recorder->overlay.location_text);
    }
    rewriting.store(false);
    dialog.join();
    for (const std::string& place : taken)
        EXPECT_TRUE(place == places[0] || place == places[1]) << place;
}

TEST_F(Recorder, StartWhileRecordingNeitherExtendsNorBeeps) {
    connect_recorder();
    start_clip(60);
    const ULONGLONG due = recorder->deadline.load();
    const std::size_t sounded = beep_count();
    recorder->start_record(600);
    EXPECT_EQ(recorder->deadline.load(), due);
    EXPECT_EQ(beep_count(), sounded);
    recorder->stop_record();
}

TEST_F(Recorder, StartRecordSetsTheDeadlineFromTheTickCount) {
    connect_recorder();
    const ULONGLONG before = GetTickCount64();
    recorder->start_record(10);
    const ULONGLONG after = GetTickCount64();
    EXPECT_GE(recorder->deadline.load(), before + 10000);
    EXPECT_LE(recorder->deadline.load(), after + 10000);
    recorder->stop_record();
}

TEST_F(Recorder, WithoutARunningCameraNoClipStartsAndNothingSounds) {
    start_recorder();
    recorder->start_record(10);
    EXPECT_EQ(recorder->deadline.load(), 0u) << "no camera";
    recorder->camera.reset(connect(device_of(640, 480), false));
    recorder->start_record(10);
    EXPECT_EQ(recorder->deadline.load(), 0u) << "camera not running";
    EXPECT_EQ(beep_count(), 0u);
}

TEST_F(Recorder, StopDuringAClipNamesItAndRaisesTheFlag) {
    connect_recorder();
    start_clip(600);
    ASSERT_TRUE(wait_for_frames(3));
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_LT(std::atof(probe(fs::path("clips") / (clips[0].name + ".avi"))["duration"].c_str()), 30.0);
}

TEST_F(Recorder, StoppingTheProgramWhileIdleDeletesTheTemporaryFile) {
    connect_recorder();
    recorder.reset();
    EXPECT_FALSE(fs::exists("clips/~temporary.avi"));
    EXPECT_TRUE(clip_videos().empty());
    EXPECT_TRUE(thumbnails().empty());
}

TEST_F(Recorder, StoppingTheProgramDuringAClipKeepsItUnderItsNameWithoutTheFlag) {
    connect_recorder();
    start_clip(600);
    ASSERT_TRUE(wait_for_frames(2));
    framecap_t* r = recorder.get();
    r->stop();
    EXPECT_EQ(r->new_clip_ready.load(), 0);
    EXPECT_FALSE(fs::exists("clips/~temporary.avi"));
    ASSERT_EQ(listed_clips().size(), 1u);
    expect_store_consistent();
}

TEST_F(Recorder, SlotsTheGrabbingFellBehindAreSkipped) {
    connect_recorder();
    start_clip(600);
    // The clock jumps two seconds: the clip keeps its place in time with empty slots.
    tvx::win32::advance_ticks(2000);
    ASSERT_TRUE(wait_for_frames(2));
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    auto video = probe(fs::path("clips") / (clips[0].name + ".avi"));
    EXPECT_GE(std::atoi(video["nb_frames"].c_str()), 50) << "positions";
    EXPECT_LT(std::atoi(video["nb_read_packets"].c_str()), std::atoi(video["nb_frames"].c_str()));
}

// A recorder thread that the machine held up past the deadline ends the clip at its next cycle,
// however many slots it slept through.
TEST_F(Recorder, ClipWhoseDeadlinePassedWhileTheRecorderWasHeldUpEndsAtItsNextCycle) {
    connect_recorder();
    start_clip(60);
    ASSERT_TRUE(wait_for_frames(2));
    tvx::win32::advance_ticks(clip_due - GetTickCount64() + 10 * tvx::recording::frame_period_ms);
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(recorder->deadline.load(), 0u);
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    // No frame is taken for the slots after the deadline.
    EXPECT_LE(probed(fs::path("clips") / (clips[0].name + ".avi"), "nb_frames"),
              int((clip_due - clip_asked) / tvx::recording::frame_period_ms) + 1);
}

TEST_F(Recorder, ClipLastsItsLengthAcrossTheWrapOfTheThirtyTwoBitTickCount) {
    connect_recorder();
    const ULONGLONG wrap = ahead_at(0x100000000ull - 300) + 300;
    tvx::win32::set_tick_count(wrap - 300);
    start_clip(4);
    const ULONGLONG due = recorder->deadline.load();
    const ULONGLONG began = GetTickCount64();
    // Past the 32-bit wrap the clip goes on to its deadline.
    ASSERT_TRUE(wait_until([&] { return GetTickCount64() > wrap; }));
    ASSERT_TRUE(wait_for_frames(2));
    if (GetTickCount64() < due) {
        EXPECT_NE(recorder->deadline.load(), 0u);
        EXPECT_TRUE(clip_videos().empty());
    }
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    // The clip covers its first frame, which came before `began`, to its deadline.
    EXPECT_GE(std::atof(probe(fs::path("clips") / (clips[0].name + ".avi"))["duration"].c_str()),
              double(due - began) / 1000 - 0.1);
}

TEST_F(Recorder, ManualClipLengthLastsUntilStopped) {
    connect_recorder();
    // Where tick + 216000000 s taken modulo 2^32 would lie behind the tick count.
    tvx::win32::set_tick_count(ahead_at(3'100'000'000ull));
    start_clip(216000000);
    ASSERT_TRUE(wait_for_frames(5));
    EXPECT_NE(recorder->deadline.load(), 0u);
    EXPECT_TRUE(clip_videos().empty());
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(listed_clips().size(), 1u);
}

TEST_F(Recorder, StopAndStartBetweenTwoCyclesGiveTwoClips) {
    connect_recorder();
    start_clip(600, 71);
    ASSERT_TRUE(wait_for_frames(2));
    recorder->stop_record();
    fill_record(72);
    recorder->start_record(600);
    ASSERT_NE(recorder->deadline.load(), 0u) << "the new deadline was lost";
    ASSERT_TRUE(wait_until([] { return thumbnails().size() == 2; })) << "the second clip never began";
    ASSERT_TRUE(wait_for_frames(2));
    recorder->stop_record();
    ASSERT_TRUE(wait_until([] { return listed_clips().size() == 2; }));
    std::set<LONG> speeds;
    for (const auto& c : listed_clips())
        speeds.insert(c.record.speed1);
    EXPECT_EQ(speeds, (std::set<LONG>{71, 72}));
    expect_store_consistent();
}

TEST_F(Recorder, ClipStartingInTheSecondOfAnEarlierOneKeepsBothClips) {
    // Earlier clips under the names of the coming seconds.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME base{};
    SystemTimeToFileTime(&now, &base);
    const ULONGLONG t0 = (ULONGLONG(base.dwHighDateTime) << 32) | base.dwLowDateTime;
    std::set<std::string> earlier;
    for (int s = 0; s < 20; ++s) {
        const ULONGLONG t = t0 + ULONGLONG(s) * 10'000'000;
        FILETIME f{DWORD(t), DWORD(t >> 32)};
        SYSTEMTIME st{};
        FileTimeToSystemTime(&f, &st);
        const std::string name = tvx::recording::clip_name_of(st);
        tvx::test::put_clip(name, tvx::test::record_at(t, 50));
        earlier.insert(name);
    }
    connect_recorder();
    start_clip(1, 90);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), earlier.size() + 1);
    int ours = 0;
    for (const auto& c : clips) {
        if (c.record.speed1 == 90) {
            ++ours;
            EXPECT_EQ(earlier.count(c.name.substr(0, 15)), 1u) << c.name;
            EXPECT_EQ(c.name.substr(15), "_2");
            EXPECT_GT(fs::file_size(fs::path("clips") / (c.name + ".avi")), 0u);
        } else {
            EXPECT_EQ(c.record.speed1, 50);
            EXPECT_EQ(fs::file_size(fs::path("clips") / (c.name + ".avi")), 0u)
                << "an earlier video was replaced";
        }
    }
    EXPECT_EQ(ours, 1);
}

TEST_F(Recorder, NameTakenWhileTheClipRunsMovesTheClipToAFreeName) {
    connect_recorder();
    start_clip(600);
    const std::string name = thumbnails().front().stem().string();
    tvx::test::write_bytes(fs::path("clips") / (name + ".avi"), {'x'});
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(fs::file_size(fs::path("clips") / (name + ".avi")), 1u) << "the other file was touched";
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, name + "_2");
    EXPECT_FALSE(fs::exists(fs::path("clips/thumbnail") / (name + ".jpg")));
}

TEST_F(Recorder, ClipThatCannotBeNamedStaysInTheTemporaryFileUntilItCanBe) {
    connect_recorder();
    start_clip(600);
    const std::string name = thumbnails().front().stem().string();
    // Dangling links take the clip's name and every free name after it, though no file is there.
    std::vector<fs::path> blockers = {fs::path("clips") / (name + ".avi")};
    for (int n = 2; n <= tvx::recording::max_name_suffix; ++n)
        blockers.push_back(fs::path("clips") / (name + "_" + std::to_string(n) + ".avi"));
    for (const auto& blocker : blockers)
        fs::create_symlink("nowhere", blocker);
    recorder->stop_record();
    ASSERT_TRUE(wait_until([&] { return recorder->deadline.load() == 0; }));

    // Idle cycles with a running camera go on, and none of them replaces the clip with a new writer.
    EXPECT_FALSE(wait_until([this] { return recorder->new_clip_ready.load() != 0; }, 300ms));
    EXPECT_GT(std::atoi(probe("clips/~temporary.avi")["nb_read_packets"].c_str()), 0) << "the clip was lost";
    EXPECT_TRUE(listed_clips().empty());

    // The thread keeps trying while the links go, so the clip takes whichever of its names frees first.
    for (const auto& blocker : blockers)
        fs::remove(blocker);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name.substr(0, name.size()), name);
    EXPECT_GT(std::atoi(probe(fs::path("clips") / (clips[0].name + ".avi"))["nb_read_packets"].c_str()), 0);
    EXPECT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); }))
        << "no writer made ready again";
}

// "clips\~temporary.avi" as a program leaves it when it ends: a prepared writer with `frames` frames.
void write_temporary_clip(int frames) {
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(64, 48);
    aviwriter_t* writer = aviwriter_t::create("clips\\~temporary.avi", 40);
    ASSERT_NE(writer, nullptr);
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = comptypeDIB;
    ASSERT_EQ(aviwriter_t::set_compression(writer, frame.Handle(), &options), AVIERR_OK);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(aviwriter_t::add_frame(writer, frame.Handle()), AVIERR_OK);
    aviwriter_t::close(writer);
}

// The file's bytes as far as it reached when the call began: a file that the recorder still grows is
// read up to that size and no further, so the read always ends.
std::vector<BYTE> file_bytes(const fs::path& path) {
    std::vector<BYTE> bytes(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

TEST_F(Recorder, ClipLeftByAProgramThatEndedWhileRecordingIsNamedFromItsOwnIdentity) {
    // A program records a clip and ends in the middle of it: its temporary file as it was then, and a
    // newer thumbnail of another clip without a video, which must not lend the clip its name.
    connect_recorder();
    start_clip(600, 81);
    ASSERT_TRUE(wait_for_frames(4));
    const fs::path thumbnail = thumbnails().front();
    const std::string name = thumbnail.stem().string();
    const std::vector<BYTE> left = file_bytes("clips/~temporary.avi");
    const std::vector<BYTE> own_thumbnail = file_bytes(thumbnail);
    recorder.reset();
    fs::remove(fs::path("clips") / (name + ".avi"));
    fs::remove(thumbnail);
    tvx::test::write_bytes("clips/~temporary.avi", left);
    tvx::test::write_bytes(tvx::test::thumbnail_path("29991231_235959.jpg"),
                           tvx::test::thumbnail_of(tvx::test::record_at(0x7FFFFFFFFFFFFFFFull, 55)));

    tvx::test::report_capture reports;
    start_recorder();
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, name);
    EXPECT_EQ(clips[0].record.speed1, 81);
    EXPECT_EQ(file_bytes(thumbnail), own_thumbnail) << "the thumbnail is written again from the clip";
    auto video = probe(fs::path("clips") / (name + ".avi"));
    EXPECT_GT(std::atoi(video["nb_read_packets"].c_str()), 3);
    EXPECT_TRUE(fs::exists("clips/thumbnail/29991231_235959.jpg"))
        << "another clip's thumbnail is left alone";
    const auto lines = reports.texts_of("framecap_t");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) {
                               return l.find("clip " + name + " is named") != std::string::npos;
                           }),
              lines.end());
}

TEST_F(Recorder, FramesTheDiskRefusesAreCountedAndReportedOncePerClip) {
    tvx::test::report_capture reports;
    connect_recorder();
    start_clip(600);
    ASSERT_TRUE(wait_for_frames(2));
    // The disk fills: no frame more fits into the clip.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    full.rlim_cur = rlim_t(fs::file_size("clips/~temporary.avi")) + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool lost = wait_until([this] { return recorder->frames_lost.load() >= 5; });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(lost);
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(listed_clips().size(), 1u) << "the frames before are kept";
    int said = 0;
    for (const std::string& line : reports.texts_of("framecap_t"))
        said += line.find("lost") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1);
}

TEST_F(Recorder, NoEmptyTemporaryFileIsLeftWhenNoWriterCouldBeMade) {
    start_recorder();
    ASSERT_TRUE(wait_until([] { return fs::is_directory("clips/thumbnail"); }));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    full.rlim_cur = 1000; // less than the headers of a clip
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    recorder->camera.reset(connect());
    const bool tried = wait_until([] { return fs::exists("clips/~temporary.avi"); });
    recorder.reset();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(tried) << "no writer was tried";
    EXPECT_FALSE(fs::exists("clips/~temporary.avi"));
}

TEST_F(Recorder, IdleTemporaryFileLeftByAProgramIsNoClip) {
    fs::create_directories("clips");
    write_temporary_clip(0);
    connect_recorder();
    EXPECT_TRUE(clip_videos().empty());
    EXPECT_EQ(recorder->new_clip_ready.load(), 0);
}

TEST_F(Recorder, ThumbnailThatCannotBeWrittenLosesNeitherTheVideoNorTheThread) {
    connect_recorder();
    fs::remove_all("clips/thumbnail");
    tvx::test::write_bytes("clips/thumbnail", {'x'}); // a file where the folder belongs
    fill_record(72);
    recorder->start_record(600);
    ASSERT_TRUE(wait_for_frames(2));
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(clip_videos().size(), 1u) << "the video is kept";

    recorder->new_clip_ready.store(0);
    fs::remove("clips/thumbnail");
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(listed_clips().size(), 1u);
}

TEST_F(Recorder, RecordingWithoutAWriterLeavesNoClipNoThumbnailAndNoFlag) {
    start_recorder();
    ASSERT_TRUE(wait_until([] { return fs::is_directory("clips"); }));
    fs::create_directories("clips/~temporary.avi"); // the temporary file cannot be made
    recorder->camera.reset(connect());
    // The camera runs: the recorder has had frames to make a writer ready with, and could not.
    ASSERT_TRUE(wait_until([this] { return devices.front()->frames_delivered() > 3; }));
    start_clip(600);
    recorder->stop_record();
    ASSERT_TRUE(wait_until([] { return thumbnails().empty(); })) << "the thumbnail stays behind";
    EXPECT_FALSE(wait_until([this] { return recorder->new_clip_ready.load() != 0; }, 300ms));
    EXPECT_TRUE(clip_videos().empty());
    EXPECT_TRUE(listed_clips().empty());
}

TEST_F(Recorder, ClipFoldersThatCannotBeMadeAreReportedOnceAndRecordingStartsWhenTheyCanBe) {
    struct blocker {
        const char* what;
        std::function<void()> make;
    } blockers[] = {
        {"a plain file", [] { std::ofstream("clips") << 'x'; }},
        {"a dangling link", [] { fs::create_symlink("nowhere", "clips"); }},
    };
    for (const auto& b : blockers) {
        SCOPED_TRACE(b.what);
        tvx::test::report_capture reports;
        b.make();
        start_recorder();
        recorder->camera.reset(connect());
        ASSERT_TRUE(wait_until([&] { return recorder->store_missing.load(); })) << "no word of it";
        std::this_thread::sleep_for(300ms); // several idle cycles
        const auto said = reports.texts_of("framecap_t");
        ASSERT_EQ(said.size(), 1u) << "said once";
        EXPECT_NE(said[0].find("\"clips\""), std::string::npos) << said[0];

        fs::remove("clips");
        ASSERT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); }))
            << "no writer after the mend";
        EXPECT_FALSE(recorder->store_missing.load());
        start_clip(1);
        ASSERT_TRUE(wait_for_clip_flag());
        EXPECT_EQ(listed_clips().size(), 1u);
        recorder.reset();
        fs::remove_all("clips");
    }
}

// The processor time a thread of this process has used so far, by its name.
std::chrono::milliseconds thread_cpu_time(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string named;
        if (!std::getline(comm, named) || named != name) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::vector<std::string> f((std::istream_iterator<std::string>(fields)),
                                   std::istream_iterator<std::string>());
        const long ticks = std::stol(f.at(11)) + std::stol(f.at(12));
        return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
    }
    return std::chrono::milliseconds(-1);
}

TEST_F(Recorder, ClipsFolderThatGoesAwayDuringAClipIsReportedMadeAgainAndRecordedInto) {
    struct way {
        const char* what;
        bool link; // the folder's name is left to a dangling link until the test removes it
    } ways[] = {{"moved away", false}, {"replaced by a dangling link", true}};
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        tvx::test::report_capture reports;
        connect_recorder();
        start_clip(600);
        ASSERT_TRUE(wait_for_frames(2));
        const std::string name = thumbnails().front().stem().string();
        fs::rename("clips", "clips_moved");
        if (w.link) fs::create_symlink("nowhere", "clips");
        recorder->stop_record();

        // What was lost is said, with the clip's name; its frames went with the file.
        const auto lost = [&] {
            for (const std::string& line : reports.texts_of("framecap_t"))
                if (line.find("clip " + name) != std::string::npos &&
                    line.find("is lost") != std::string::npos)
                    return true;
            return false;
        };
        ASSERT_TRUE(wait_until(lost)) << "the lost clip is not reported";
        EXPECT_GT(std::atoi(probe("clips_moved/~temporary.avi")["nb_read_packets"].c_str()), 0);
        if (w.link) {
            ASSERT_TRUE(wait_until([this] { return recorder->store_missing.load(); }));
            // Tried again once a second, not at every cycle: the thread hardly uses the processor.
            const auto before = thread_cpu_time("recorder");
            const auto since = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(1500ms);
            const auto used = thread_cpu_time("recorder") - before;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - since);
            std::printf("note: the recorder thread used %lld ms of processor time in %lld ms while the store "
                        "was missing\n",
                        (long long)used.count(), (long long)elapsed.count());
            EXPECT_LT(used * 10, elapsed) << "the recorder spins while the store is missing";
            fs::remove("clips");
        }
        ASSERT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); }))
            << "no writer made ready again";
        EXPECT_FALSE(recorder->store_missing.load());
        start_clip(1);
        ASSERT_TRUE(wait_for_clip_flag());
        EXPECT_EQ(listed_clips().size(), 1u) << "no clip recorded again";
        recorder.reset();
        fs::remove_all("clips");
        fs::remove_all("clips_moved");
    }
}

TEST_F(Recorder, ClipsFolderMovedAwayWhileIdleGetsAWriterAgainAndClipsGoIntoTheNewOne) {
    tvx::test::report_capture reports;
    connect_recorder();
    fs::rename("clips", "clips_moved");
    ASSERT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); }))
        << "no writer made ready again";
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(listed_clips().size(), 1u);
    const auto said = reports.texts_of("framecap_t");
    EXPECT_NE(std::find_if(said.begin(), said.end(),
                           [](const std::string& l) { return l.find("went away") != std::string::npos; }),
              said.end());
}

TEST_F(Recorder, BitmapTallerThanTheFrameIsRefitted) {
    start_recorder();
    {
        auto bitmap = recorder->frame_bitmap.get();
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(640, 576);
    }
    recorder->camera.reset(connect(device_of(640, 480)));
    ASSERT_TRUE(wait_until([] { return fs::exists("clips/~temporary.avi"); }));
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(probe(fs::path("clips") / (clips[0].name + ".avi"))["height"], "480");
}

TEST_F(Recorder, CameraOfAnotherSizeGetsAWriterOfItsSize) {
    connect_recorder(device_of(720, 576));
    // The console connects the first device: now one of another size.
    tvx::dshow::remove_test_signal_device(devices.front());
    devices.erase(devices.begin());
    recorder->camera.reset(connect(device_of(640, 480)));
    ASSERT_TRUE(wait_until([] { return probe("clips/~temporary.avi")["width"] == "640"; }))
        << "no writer of the new size";
    start_clip(1);
    ASSERT_TRUE(wait_for_clip_flag());
    auto clips = listed_clips();
    ASSERT_EQ(clips.size(), 1u);
    auto video = probe(fs::path("clips") / (clips[0].name + ".avi"));
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "480");
}

TEST_F(Recorder, CameraReleasedAndReplacedDuringClipsIsNeverUsedAfterItGoes) {
    connect_recorder();
    start_clip(600);
    for (int i = 0; i < 6; ++i) {
        // Without a camera the last picture goes on into the clip.
        recorder->camera.release();
        ASSERT_TRUE(wait_for_frames(1));
        recorder->camera.reset(connect());
        ASSERT_TRUE(wait_for_frames(1));
    }
    recorder->stop_record();
    ASSERT_TRUE(wait_for_clip_flag());
    EXPECT_EQ(listed_clips().size(), 1u);
    expect_store_consistent();
}

// Many short clips, stopped at any moment and started again at once: every listed clip is complete,
// and nothing is left half-written.
TEST_F(Recorder, ManyShortClipsStartedAndStoppedAtAnyMomentAreAllComplete) {
    connect_recorder();
    const int delays_ms[] = {0, 35, 5, 120, 60, 1, 250, 15, 90, 45, 0, 180, 30, 70, 10, 400, 20, 55, 0, 150};
    int started = 0;
    for (int delay : delays_ms) {
        fill_record(60 + started);
        recorder->start_record(1);
        if (recorder->deadline.load() != 0) ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        recorder->stop_record();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay % 7));
    }
    ASSERT_GT(started, 10);
    recorder.reset();
    EXPECT_FALSE(fs::exists("clips/~temporary.avi"));
    EXPECT_FALSE(listed_clips().empty());
    expect_store_consistent();
}

} // namespace
