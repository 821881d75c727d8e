// The recorder's cost per frame of a clip. BM_Recording runs the recorder thread itself on a
// test-signal camera and records 30-second clips, as long as a short live clip, so that the start of a
// clip (its thumbnail, the writer set up again) weighs on the figure as it does live: the CPU time of
// that thread over the clip, its waits for the slots included, divided by the frames the clip got
// (cpu_ms), and by its 40 ms slots (cpu_ms_per_slot). A thread that falls behind skips slots, which
// lowers the figure per slot but not per frame: frames_per_slot says how many slots got a frame.
// BM_CycleSteps takes one cycle apart on this thread: the grab (a YUY2 sample converted to 24 bits),
// field doubling, the band under the canvas lock, then compression and the append. With a pause it
// rests between cycles as the recorder does between slots, so its caches go cold as they do live; the
// rows without a pause run the cycles back to back with warm caches and understate the live cost
// (their label says so). The rows "from YCbCr" take the camera's own YUY2 frame, as the recorder does
// for Motion JPEG clips: no conversion, the band through its strip. Both report milliseconds of CPU per
// frame; the camera's own streaming thread is not counted, the codec runs on the recorder's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "engine/config/config.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/camera_frame.h"
#include "engine/recording/framecap.h"
#include "engine/recording/overlay.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "platform/vcl/qt_app.h"
#include "platform/vfw/avi_input.h"
#include "platform/vfw/icm.h"
#include "platform/win32/beep.h"
#include "platform/win32/ticks.h"
#include "tests/engine/recording/speeding_overlay.h"
#include "video/log.h"

namespace {

constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr int frames_per_clip = 250; // a fresh clip now and then keeps the files small
constexpr int clip_seconds = 30;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string scratch(const char* name) {
    return "/tmp/tvx-bench-" + std::to_string(getpid()) + "-" + name;
}

// A running camera of one frame size, opened as the console opens it.
class camera {
public:
    camera(LONG w, LONG h) {
        vcl::ensure_qt();
        kolbrin::reopen_log(log_path.c_str());
        tvx::dshow::list_system_devices(false, false);
        tvx::dshow::TestSignalConfig config;
        config.capabilities = {{MEDIASUBTYPE_YUY2, {w, h}, {w, h}, 1, 1}};
        device = tvx::dshow::add_test_signal_device(config);
        video = CVIDEO::create();
        video->SwitchPreviewMode(true);
        video->open(nullptr);
        video->play();
        video->set_videosize(int(w));
    }
    ~camera() {
        CVIDEO::release(video);
        tvx::dshow::remove_test_signal_device(device);
        std::remove(log_path.c_str());
    }
    CVIDEO* video = nullptr;

private:
    std::string log_path = scratch("Kolbrin.log");
    std::shared_ptr<tvx::dshow::TestSignalDevice> device;
};

class clip {
public:
    clip(TBitmap* frame, DWORD handler) : bitmap(frame), codec(handler) { reopen(); }
    clip(const BITMAPINFOHEADER& frames, DWORD handler) : format(frames), codec(handler) { reopen(); }
    ~clip() {
        aviwriter_t::close(writer);
        std::remove(path.c_str());
    }
    void reopen() {
        aviwriter_t::close(writer);
        writer = aviwriter_t::create(path.c_str(), tvx::recording::frame_period_ms);
        AVICOMPRESSOPTIONS options{};
        options.fccType = ICTYPE_VIDEO;
        options.fccHandler = codec;
        if (bitmap)
            aviwriter_t::set_compression(writer, bitmap->Handle(), &options);
        else
            aviwriter_t::set_compression(writer, &format, &options);
    }
    aviwriter_t* writer = nullptr;

private:
    std::string path = scratch("cycle.avi");
    TBitmap* bitmap = nullptr;
    BITMAPINFOHEADER format{};
    DWORD codec;
};

namespace fs = std::filesystem;

// The threads of this process by their kernel identifiers.
std::set<long> threads() {
    std::set<long> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// CPU time a thread of this process has run, in milliseconds.
double task_cpu_ms(long id) {
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/schedstat");
    double ns = 0;
    stat >> ns;
    return ns / 1e6;
}

// The frames a clip holds: its video samples that are not empty (a skipped slot is).
double frames_in(const fs::path& clip) {
    HRESULT error = S_OK;
    const auto file = tvx::vfw::avi_input::open(clip.string(), error);
    if (!file) return 0;
    double frames = 0;
    for (const auto& stream : file->streams())
        if (stream.header.fccType == streamtypeVIDEO)
            for (const auto& sample : file->samples(stream))
                frames += sample.size != 0 ? 1 : 0;
    return frames;
}

// Waits up to a minute, twice a clip's length.
bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The recorder thread recording clips from a running camera, in a folder of its own.
void BM_Recording(benchmark::State& state) {
    const LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    const fs::path folder = scratch("recorder");
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    tvx::win32::set_beep_sink([](DWORD, DWORD) {});
    cfg.codec_type = state.range(2) ? ICTYPE_VIDEO : 0;
    cfg.codec_handler = state.range(2) ? MJPG : 0;
    cfg.deinterlace = 0;
    {
        camera cam(w, h);
        const std::set<long> before = threads();
        framecap_t recorder;
        // The recorder's thread is the first one made after it was built; its photo camera's follows.
        long recorder_thread = 0;
        for (long id : threads())
            if (!before.count(id) && (recorder_thread == 0 || id < recorder_thread)) recorder_thread = id;
        recorder.camera.reset(cam.video);
        cam.video = nullptr;
        if (!wait_until([] { return fs::exists("clips/~temporary.avi"); })) {
            state.SkipWithError("no writer made ready");
        } else {
            double cpu = 0, slots = 0, frames = 0;
            for (auto _ : state) {
                recorder.new_clip_ready.store(0);
                const double cpu0 = task_cpu_ms(recorder_thread);
                const ULONGLONG t0 = GetTickCount64();
                recorder.start_record(clip_seconds);
                if (!wait_until([&] { return recorder.new_clip_ready.load() == 1; })) {
                    state.SkipWithError("the clip never ended");
                    break;
                }
                cpu += task_cpu_ms(recorder_thread) - cpu0;
                slots += double(GetTickCount64() - t0) / double(tvx::recording::frame_period_ms);
                state.PauseTiming();
                for (const auto& clip : fs::directory_iterator("clips"))
                    if (clip.path().extension() == ".avi" && clip.path().filename() != "~temporary.avi") {
                        frames += frames_in(clip.path());
                        fs::remove(clip.path());
                    }
                state.ResumeTiming();
            }
            state.counters["cpu_ms"] = frames > 0 ? cpu / frames : 0;
            state.counters["cpu_ms_per_slot"] = slots > 0 ? cpu / slots : 0;
            state.counters["frames_per_slot"] = slots > 0 ? frames / slots : 0;
        }
    }
    tvx::win32::set_beep_sink({});
    fs::current_path(previous);
    fs::remove_all(folder);
    state.SetLabel(std::string(state.range(2) ? "MJPG " : "DIB ") + std::to_string(w) + "x" +
                   std::to_string(h));
}

void BM_CycleSteps(benchmark::State& state) {
    const LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    const DWORD codec = state.range(2) ? MJPG : comptypeDIB;
    const std::chrono::milliseconds pause(state.range(3));
    const bool from_ycbcr = state.range(4) != 0;
    camera cam(w, h);
    TBitmap frame;
    for (int tries = 0; tries < 500 && !tvx::recording::fit_bitmap_to_frame(cam.video, &frame); ++tries)
        usleep(10000);
    bool streaming = false;
    for (int tries = 0; tries < 500 && !streaming; ++tries)
        streaming = tvx::recording::grab_frame(cam.video, &frame);
    if (!streaming) {
        state.SkipWithError("the camera delivers no frame");
        return;
    }

    TCanvas* canvas = frame.Canvas();
    const int line_height = select_band_tools(canvas, 11);
    overlay_t overlay = tvx::test::speeding_overlay();

    tvx::recording::camera_frame picture;
    const auto ycbcr = tvx::recording::camera_ycbcr_format(cam.video, 1000);
    if (from_ycbcr) {
        if (!ycbcr) {
            state.SkipWithError("the camera gives no YCbCr");
            return;
        }
        picture.fit(*ycbcr, 11);
    }
    clip out = from_ycbcr ? clip(*ycbcr, codec) : clip(&frame, codec);
    double grab = 0, fields = 0, band = 0, append = 0;
    int n = 0;
    for (auto _ : state) {
        const double t0 = thread_cpu_ms();
        if (from_ycbcr)
            picture.grab(cam.video);
        else
            tvx::recording::grab_frame(cam.video, &frame);
        const double t1 = thread_cpu_ms();
        if (from_ycbcr)
            picture.double_fields(false);
        else
            double_fields(&frame, false);
        const double t2 = thread_cpu_ms();
        overlay.frame_time.wSecond = WORD(n / 25 % 60);
        if (from_ycbcr) {
            picture.stamp_band(&overlay, line_height, 70 + n % 3);
        } else {
            canvas->Lock();
            canvas->Pen()->SetColor(overlay_outline_color);
            draw_overlay_band(canvas, &overlay, line_height, true, 70 + n % 3);
            canvas->Unlock();
        }
        const double t3 = thread_cpu_ms();
        const HRESULT added = from_ycbcr
                                  ? aviwriter_t::add_frame(out.writer, &picture.format(), picture.bits())
                                  : aviwriter_t::add_frame(out.writer, frame.Handle());
        if (added != AVIERR_OK) state.SkipWithError("add_frame failed");
        const double t4 = thread_cpu_ms();
        grab += t1 - t0;
        fields += t2 - t1;
        band += t3 - t2;
        append += t4 - t3;
        if (++n % frames_per_clip == 0 || pause.count() != 0) {
            state.PauseTiming();
            if (n % frames_per_clip == 0) out.reopen();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
    }
    const double frames = double(state.iterations());
    state.counters["grab_ms"] = grab / frames;
    state.counters["fields_ms"] = fields / frames;
    state.counters["band_ms"] = band / frames;
    state.counters["append_ms"] = append / frames;
    state.counters["cpu_ms"] = (grab + fields + band + append) / frames;
    state.SetLabel(std::string(state.range(2) ? "MJPG " : "DIB ") + std::to_string(w) + "x" +
                   std::to_string(h) + (from_ycbcr ? " from YCbCr" : "") +
                   (pause.count() != 0 ? ", paced as live" : ", back to back: warm caches, below live cost"));
}

} // namespace

BENCHMARK(BM_Recording)
    ->ArgNames({"w", "h", "mjpg"})
    ->Args({640, 480, 1})
    ->Args({720, 576, 1})
    ->Args({640, 480, 0})
    ->Args({720, 576, 0})
    ->Iterations(1) // one 30-second clip; repeat with --benchmark_repetitions
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CycleSteps)
    ->ArgNames({"w", "h", "mjpg", "pause", "ycbcr"})
    ->Args({640, 480, 1, 0, 0})
    ->Args({720, 576, 1, 0, 0})
    ->Args({640, 480, 0, 0, 0})
    ->Args({720, 576, 0, 0, 0})
    ->Args({640, 480, 1, 38, 0})
    ->Args({720, 576, 1, 38, 0})
    ->Args({640, 480, 1, 38, 1})
    ->Args({720, 576, 1, 38, 1})
    ->Unit(benchmark::kMillisecond);
