// Motion JPEG compression and AVI append per frame, beside ffmpeg's MJPEG encoder writing the same
// frames to AVI (its command-line tool fed raw frames through a pipe) in the same run. Our time leaves
// out the flush to disk when a clip is closed, which ffmpeg does not do at all.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/recording/aviwriter.h"
#include "platform/vcl/graphics.h"
#include "platform/vfw/icm.h"
#include "tests/platform/vfw/test_frames.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr int distinct_frames = 8;
constexpr int frames_per_clip = 2000; // a fresh clip now and then keeps the files small

std::vector<std::vector<BYTE>> frames(LONG w, LONG h) {
    std::vector<std::vector<BYTE>> out;
    for (int n = 0; n < distinct_frames; ++n)
        out.push_back(avi_test::picture(w, h, 24, n * 5));
    return out;
}

std::string scratch(const char* name) {
    return "/tmp/tvx-bench-" + std::to_string(getpid()) + "-" + name;
}

void BM_MjpegCompress(benchmark::State& state) {
    LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    auto pictures = frames(w, h);
    BITMAPINFOHEADER in = avi_test::rgb_header(w, h, 24);
    HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_FASTCOMPRESS);
    BITMAPINFOHEADER out{};
    ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(&in), DWORD_PTR(&out));
    std::vector<BYTE> packed(
        std::size_t(ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(&in), DWORD_PTR(&out))));
    ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(&in), DWORD_PTR(&out));
    std::size_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        DWORD flags = 0;
        ICCompress(hic, ICCOMPRESS_KEYFRAME, &out, packed.data(), &in, pictures[n % distinct_frames].data(),
                   nullptr, &flags, n, 0, 0, nullptr, nullptr);
        ++n;
        bytes += out.biSizeImage;
    }
    ICClose(hic);
    state.counters["jpeg_kB"] = double(bytes) / 1024.0 / double(state.iterations());
}

// Our whole path for one frame: the bitmap through the compressor stream into the clip.
class our_clip {
public:
    our_clip(LONG w, LONG h) : path(scratch("ours.avi")), pictures(frames(w, h)) {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(int(w), int(h));
        reopen();
    }
    ~our_clip() {
        aviwriter_t::close(writer);
        std::remove(path.c_str());
    }
    bool add() {
        std::memcpy(bitmap.ScanLine(bitmap.Height() - 1), pictures[count % distinct_frames].data(),
                    pictures[0].size());
        ++count;
        return aviwriter_t::add_frame(writer, bitmap.Handle()) == 0;
    }
    bool clip_full() const { return count % frames_per_clip == 0; }
    void reopen() {
        aviwriter_t::close(writer);
        writer = aviwriter_t::create(path.c_str(), 40);
        AVICOMPRESSOPTIONS options{};
        options.fccType = ICTYPE_VIDEO;
        options.fccHandler = MJPG;
        aviwriter_t::set_compression(writer, bitmap.Handle(), &options);
    }

private:
    std::string path;
    std::vector<std::vector<BYTE>> pictures;
    TBitmap bitmap;
    aviwriter_t* writer = nullptr;
    int count = 0;
};

void BM_AviAppendMjpeg(benchmark::State& state) {
    our_clip clip(LONG(state.range(0)), LONG(state.range(1)));
    for (auto _ : state) {
        if (!clip.add()) state.SkipWithError("add_frame failed");
        if (clip.clip_full()) {
            state.PauseTiming();
            clip.reopen();
            state.ResumeTiming();
        }
    }
}

// ffmpeg converting and compressing the same raw frames into an AVI; seconds for `count` frames.
double ffmpeg_seconds(LONG w, LONG h, const std::vector<std::vector<BYTE>>& pictures, int count) {
    std::string out = scratch("ffmpeg.avi");
    std::string command = "ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt bgr24 -video_size " +
                          std::to_string(w) + "x" + std::to_string(h) +
                          " -framerate 25 -i - -c:v mjpeg -q:v 3 -f avi -y " + out;
    auto start = clock_type::now();
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) return -1;
    for (int n = 0; n < count; ++n)
        std::fwrite(pictures[n % distinct_frames].data(), 1, pictures[0].size(), pipe);
    int status = pclose(pipe);
    double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    std::remove(out.c_str());
    return status == 0 ? seconds : -1;
}

void BM_AviAppendVersusFfmpeg(benchmark::State& state) {
    LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    constexpr int count = 200;
    auto pictures = frames(w, h);
    double ours_total = 0, ffmpeg_total = 0;
    for (auto _ : state) {
        our_clip clip(w, h);
        auto start = clock_type::now();
        for (int n = 0; n < count; ++n)
            clip.add();
        double ours = std::chrono::duration<double>(clock_type::now() - start).count();
        double theirs = ffmpeg_seconds(w, h, pictures, count);
        if (theirs < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(ours / count);
        ours_total += ours;
        ffmpeg_total += theirs;
    }
    double iterations = double(state.iterations());
    state.counters["ours_ms"] = ours_total / iterations / count * 1000;
    state.counters["ffmpeg_ms"] = ffmpeg_total / iterations / count * 1000;
    state.counters["ffmpeg_over_ours"] = ours_total > 0 ? ffmpeg_total / ours_total : 0;
}

} // namespace

BENCHMARK(BM_MjpegCompress)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviAppendMjpeg)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviAppendVersusFfmpeg)
    ->Args({640, 480})
    ->Args({720, 576})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
