// One recording cycle as the recorder runs it for every frame of a clip: the grab from a running
// test-signal camera (a YUY2 sample converted to 24 bits), field doubling, the band under the canvas
// lock, then compression and the append to the clip. The CPU time of each step is reported beside
// the whole, per frame, in milliseconds of this thread (the camera's own streaming thread is not
// counted; the codec runs on this thread).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "engine/recording/aviwriter.h"
#include "engine/recording/framecap.h"
#include "engine/recording/overlay.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "platform/vcl/qt_app.h"
#include "platform/vfw/icm.h"
#include "video/log.h"

namespace {

constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr int frames_per_clip = 250; // a fresh clip now and then keeps the files small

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
        video->release();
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
        aviwriter_t::set_compression(writer, bitmap->Handle(), &options);
    }
    aviwriter_t* writer = nullptr;

private:
    std::string path = scratch("cycle.avi");
    TBitmap* bitmap;
    DWORD codec;
};

void BM_RecordingCycle(benchmark::State& state) {
    const LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    const DWORD codec = state.range(2) ? MJPG : comptypeDIB;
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
    cliprecord_t record{};
    record.radar_ok = 1;
    record.speed1 = 72;
    record.limit = 60;
    overlay_t overlay{};
    make_overlay_texts(overlay, record, "\xCC\xEE\xF1\xEA\xE2\xE0");
    overlay.frame_time = SYSTEMTIME{2024, 5, 0, 7, 9, 8, 7, 0};

    clip out(&frame, codec);
    double grab = 0, fields = 0, band = 0, append = 0;
    int n = 0;
    for (auto _ : state) {
        const double t0 = thread_cpu_ms();
        tvx::recording::grab_frame(cam.video, &frame);
        const double t1 = thread_cpu_ms();
        double_fields(&frame, false);
        const double t2 = thread_cpu_ms();
        overlay.frame_time.wSecond = WORD(n / 25 % 60);
        canvas->Lock();
        canvas->Pen()->SetColor(overlay_outline_color);
        draw_overlay_band(canvas, &overlay, line_height, true, 70 + n % 3);
        canvas->Unlock();
        const double t3 = thread_cpu_ms();
        if (aviwriter_t::add_frame(out.writer, frame.Handle()) != AVIERR_OK)
            state.SkipWithError("add_frame failed");
        const double t4 = thread_cpu_ms();
        grab += t1 - t0;
        fields += t2 - t1;
        band += t3 - t2;
        append += t4 - t3;
        if (++n % frames_per_clip == 0) {
            state.PauseTiming();
            out.reopen();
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
                   std::to_string(h));
}

} // namespace

BENCHMARK(BM_RecordingCycle)
    ->ArgNames({"w", "h", "mjpg"})
    ->Args({640, 480, 1})
    ->Args({720, 576, 1})
    ->Args({640, 480, 0})
    ->Args({720, 576, 0})
    ->Unit(benchmark::kMillisecond);
