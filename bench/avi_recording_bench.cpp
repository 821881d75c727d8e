// Motion JPEG compression and AVI append per frame, and the same work beside ffmpeg's MJPEG encoder
// writing AVI, measured like with like (see BM_AviAppendVersusFfmpeg).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/recording/aviwriter.h"
#include "platform/vcl/graphics.h"
#include "platform/vfw/icm.h"
#include "tests/platform/vfw/test_frames.h"

namespace {

// The same four-character code opens the compressor directly in BM_MjpegCompress and names the
// handler the writer is told to use in the clip benchmarks.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr int distinct_frames = 8;
// clip_full is true after every 2000th frame, e.g. at counts 2000 and 4000, and the clip is then
// written again from the start at the same path.
constexpr int frames_per_clip = 2000; // a fresh clip now and then keeps the files small

// Builds distinct_frames raw 24-bit pictures of w by h, with the last argument to
// avi_test::picture stepping 0, 5, …, 35; every benchmark below cycles through them by frame
// number modulo 8.
std::vector<std::vector<BYTE>> frames(LONG w, LONG h) {
    std::vector<std::vector<BYTE>> out;
    for (int n = 0; n < distinct_frames; ++n)
        out.push_back(avi_test::picture(w, h, 24, n * 5));
    return out;
}

// A per-process scratch name, e.g. pid 4242 and "ours.avi" give /tmp/tvx-bench-4242-ours.avi, so
// two bench processes running at once do not share files.
std::string scratch(const char* name) {
    return "/tmp/tvx-bench-" + std::to_string(getpid()) + "-" + name;
}

// Times the compressor alone with no AVI around it; range(0) and range(1) are the width and height
// from the registrations at the end.
void BM_MjpegCompress(benchmark::State& state) {
    LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    auto pictures = frames(w, h);
    BITMAPINFOHEADER in = avi_test::rgb_header(w, h, 24);
    HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_FASTCOMPRESS);
    BITMAPINFOHEADER out{};
    // The output format is filled from the input header first, because the worst-case size asked
    // for next takes that format, and COMPRESS_BEGIN must come before the first ICCompress.
    ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(&in), DWORD_PTR(&out));
    std::vector<BYTE> packed(
        std::size_t(ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(&in), DWORD_PTR(&out))));
    ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(&in), DWORD_PTR(&out));
    std::size_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        DWORD flags = 0;
        // Every frame is asked for as a key frame, cycling through the eight pictures with the
        // running frame number n.
        ICCompress(hic, ICCOMPRESS_KEYFRAME, &out, packed.data(), &in, pictures[n % distinct_frames].data(),
                   nullptr, &flags, n, 0, 0, nullptr, nullptr);
        ++n;
        // ICCompress leaves the compressed size of this frame in the output header's biSizeImage,
        // so bytes sums the real JPEG sizes, not the buffer size.
        bytes += out.biSizeImage;
    }
    ICClose(hic);
    // Mean compressed size per frame in kB over all iterations.
    state.counters["jpeg_kB"] = double(bytes) / 1024.0 / double(state.iterations());
}

// Our whole path for one frame: the bitmap through the compressor stream into the clip.
class our_clip {
public:
    // The members are initialised in declaration order, so path and pictures exist before the
    // body; the bitmap is sized before reopen because set_compression takes its format from the
    // bitmap's handle.
    our_clip(LONG w, LONG h) : path(scratch("ours.avi")), pictures(frames(w, h)) {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(int(w), int(h));
        reopen();
    }
    ~our_clip() {
        aviwriter_t::close(writer);
        std::remove(path.c_str());
    }
    // The whole picture goes in with one memcpy from the address of the last scan line, which
    // holds the start of the bitmap's bottom-up pixel memory; all pictures have pictures[0].size()
    // bytes. count is raised before add_frame, so clip_full sees the frame just added.
    bool add() {
        std::memcpy(bitmap.ScanLine(bitmap.Height() - 1), pictures[count % distinct_frames].data(),
                    pictures[0].size());
        ++count;
        return aviwriter_t::add_frame(writer, bitmap.Handle()) == 0;
    }
    bool clip_full() const { return count % frames_per_clip == 0; }
    // Closes the current writer and starts a new clip at the same path, compressing from the
    // bitmap's 24-bit format with the same options as every other writer here.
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
    // Total frames added over all clips; reopen does not reset it, which keeps clip_full true only
    // at multiples of frames_per_clip.
    int count = 0;
};

// Each timed iteration copies one picture into the bitmap, compresses it and appends it; closing
// and reopening the full clip is kept out of the timing with PauseTiming.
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

// Beside ffmpeg's MJPEG encoder writing AVI, like with like: both on one thread (ffmpeg with -threads 1 and
// -filter_threads 1), both reading the same raw frames from one file, both timed in CPU time (user and
// system), and both without their start-up (program start, probing, opening and closing the clip): each
// side writes a short and a long clip and the difference is divided by the frames between them. The best
// of three runs counts for each side.
constexpr int short_clip = 20;
// The 200 frames between the short and the long clip are the divisor that takes start-up out of
// each side's per-frame cost.
constexpr int long_clip = 220;
constexpr int runs = 3;

// cpu_seconds of -1 marks a failed clip; bytes is the finished file's size.
struct clip_cost {
    double cpu_seconds;
    std::uintmax_t bytes;
};

// CPU time of this whole process, user and system, so our clip's cost is measured the same way as
// ffmpeg's rusage.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds_of(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// `count` frames as ffmpeg's rawvideo reads them: BGR, top row first.
std::string raw_frames(LONG w, LONG h, int count) {
    const std::string path = scratch("frames.raw");
    const auto pictures = frames(w, h);
    const std::size_t row = std::size_t(w) * 3;
    FILE* f = std::fopen(path.c_str(), "wb");
    // Rows are written from y = h - 1 down to 0 because the pictures are bottom-up, which gives
    // the top-row-first order rawvideo expects.
    for (int n = 0; f && n < count; ++n)
        for (LONG y = h - 1; y >= 0; --y)
            std::fwrite(pictures[n % distinct_frames].data() + std::size_t(y) * row, 1, row, f);
    if (f) std::fclose(f);
    return path;
}

// The clock covers the bitmap, the writer's creation, compression setup, reading, appending and
// close; the fixed parts cancel out in per_frame's difference. A short read or a failed append
// returns the failure cost.
clip_cost our_clip_from(const std::string& raw, LONG w, LONG h, int count) {
    const std::string out = scratch("ours.avi");
    const double start = process_cpu_seconds();
    {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(int(w), int(h));
        aviwriter_t* writer = aviwriter_t::create(out.c_str(), 40);
        AVICOMPRESSOPTIONS options{};
        options.fccType = ICTYPE_VIDEO;
        options.fccHandler = MJPG;
        aviwriter_t::set_compression(writer, bitmap.Handle(), &options);
        FILE* in = std::fopen(raw.c_str(), "rb");
        for (int n = 0; in && n < count; ++n) {
            // The raw file is top row first and ScanLine(0) is the top row, so the bitmap ends up
            // the right way up.
            for (int y = 0; y < int(h); ++y)
                if (std::fread(bitmap.ScanLine(y), 1, std::size_t(w) * 3, in) != std::size_t(w) * 3)
                    return {-1, 0};
            if (aviwriter_t::add_frame(writer, bitmap.Handle()) != 0) return {-1, 0};
        }
        if (in) std::fclose(in);
        aviwriter_t::close(writer);
    }
    // The inner block has ended, so the writer is closed and its file complete before its size is
    // read.
    const clip_cost cost{process_cpu_seconds() - start, std::filesystem::file_size(out)};
    std::remove(out.c_str());
    return cost;
}

clip_cost ffmpeg_clip_from(const std::string& raw, LONG w, LONG h, int count) {
    const std::string out = scratch("ffmpeg.avi");
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string frames_wanted = std::to_string(count);
    // The first -threads 1 applies to the input and the second to the MJPEG encoder; -nostdin
    // keeps ffmpeg from reading the terminal and -y overwrites the previous run's file.
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-threads",
                                     "1",
                                     "-filter_threads",
                                     "1",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "bgr24",
                                     "-video_size",
                                     size,
                                     "-framerate",
                                     "25",
                                     "-i",
                                     raw,
                                     "-frames:v",
                                     frames_wanted,
                                     "-c:v",
                                     "mjpeg",
                                     "-q:v",
                                     "3",
                                     "-threads",
                                     "1",
                                     "-f",
                                     "avi",
                                     "-y",
                                     out};
    // argv points into the strings held by args, which must outlive posix_spawnp.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return {-1, 0};
    int status = 0;
    rusage usage{};
    // wait4 returns the resource use of this one child; a failed spawn, a signal or a nonzero exit
    // status count as failure.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0};
    const clip_cost cost{seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
                         std::filesystem::file_size(out)};
    std::remove(out.c_str());
    return cost;
}

// CPU seconds and bytes per frame, from the best of `runs` short and long clips.
template <class Clip> clip_cost per_frame(Clip clip) {
    // Minimums start high so the first run always replaces them; the best of the runs is the
    // lowest CPU time.
    double shortest = 1e30, longest = 1e30;
    std::uintmax_t short_bytes = 0, long_bytes = 0;
    for (int run = 0; run < runs; ++run) {
        const clip_cost s = clip(short_clip), l = clip(long_clip);
        if (s.cpu_seconds < 0 || l.cpu_seconds < 0) return {-1, 0};
        shortest = std::min(shortest, s.cpu_seconds);
        longest = std::min(longest, l.cpu_seconds);
        short_bytes = s.bytes;
        long_bytes = l.bytes;
    }
    // E.g. shortest 0.30 s and longest 2.30 s give (2.30 - 0.30) / 200 = 10 ms a frame; the byte
    // figures come from the last run only.
    return {(longest - shortest) / (long_clip - short_clip),
            (long_bytes - short_bytes) / (long_clip - short_clip)};
}

void BM_AviAppendVersusFfmpeg(benchmark::State& state) {
    const LONG w = LONG(state.range(0)), h = LONG(state.range(1));
    // Written once with long_clip frames; the short clip reads only its first 20.
    const std::string raw = raw_frames(w, h, long_clip);
    clip_cost ours{}, theirs{};
    for (auto _ : state) {
        // Each per_frame call writes six clips, three short and three long, so one iteration is
        // all the work there is.
        ours = per_frame([&](int count) { return our_clip_from(raw, w, h, count); });
        theirs = per_frame([&](int count) { return ffmpeg_clip_from(raw, w, h, count); });
        if (ours.cpu_seconds < 0 || theirs.cpu_seconds < 0) {
            state.SkipWithError("a clip could not be written");
            break;
        }
        // Manual time makes the reported time our per-frame CPU cost rather than the wall time of
        // the twelve clips.
        state.SetIterationTime(ours.cpu_seconds);
    }
    std::remove(raw.c_str());
    state.counters["ours_ms"] = ours.cpu_seconds * 1000;
    state.counters["ffmpeg_ms"] = theirs.cpu_seconds * 1000;
    // Above 1 means our path spends more CPU per frame than ffmpeg.
    state.counters["ours_over_ffmpeg"] = theirs.cpu_seconds > 0 ? ours.cpu_seconds / theirs.cpu_seconds : 0;
    state.counters["ours_kB"] = double(ours.bytes) / 1024;
    state.counters["ffmpeg_kB"] = double(theirs.bytes) / 1024;
    state.SetLabel("CPU per frame, one thread each, start-up out (" + std::to_string(long_clip) + " minus " +
                   std::to_string(short_clip) + " frames), same raw file, ffmpeg -q:v 3, best of " +
                   std::to_string(runs));
}

} // namespace

BENCHMARK(BM_MjpegCompress)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviAppendMjpeg)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMillisecond);
// One iteration only, since that single iteration already holds the best-of-three for both sides.
BENCHMARK(BM_AviAppendVersusFfmpeg)
    ->Args({640, 480})
    ->Args({720, 576})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
