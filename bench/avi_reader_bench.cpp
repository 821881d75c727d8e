// The preview's frame reader on a 15-minute 720x576 Motion JPEG clip written by the recorder's AVI
// writer (22,500 frames): opening it (warm, and first in a fresh process), reading 100 frames at random
// positions, and stepping through 1,000 frames in order, each decoded to a 24-bit frame; beside ffmpeg
// decoding the same 1,000 frames to 24 bits (-threads 1 -filter_threads 1 -pix_fmt bgr24 -f null) in the same
// run. Stepping compares CPU time per frame, ffmpeg's child CPU time less its start-up (the same command for
// one frame).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/recording/aviwriter.h"
#include "platform/vcl/graphics.h"
#include "platform/vfw/icm.h"
#include "preview/avi_frame_unpack.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr int width = 720, height = 576;
constexpr int clip_frames = 15 * 60 * 25;
constexpr int random_reads = 100;
constexpr int steps = 1000;
constexpr int distinct_pictures = 50; // the clip's pictures repeat after two seconds

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A camera-like picture: smooth shading that moves, with sensor noise, bottom-up BGR.
void paint(TBitmap& b, int n, std::mt19937& noise) {
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int row = 0; row < height; ++row) {
        auto* p = static_cast<BYTE*>(b.ScanLine(row));
        for (int x = 0; x < width; ++x, p += 3) {
            int shade = int(128 + 90 * std::sin((x + 3 * n) / 57.0) * std::cos((row - 2 * n) / 43.0));
            p[0] = BYTE(std::clamp(x * 255 / width + grain(noise), 0, 255));
            p[1] = BYTE(std::clamp(row * 255 / height + grain(noise), 0, 255));
            p[2] = BYTE(std::clamp(shade + grain(noise), 0, 255));
        }
    }
}

// The clip, written once per run and removed at its end.
struct long_clip {
    std::string path = "/tmp/tvx-bench-" + std::to_string(getpid()) + "-reader.avi";
    double write_seconds = 0;
    long long bytes = 0;

    long_clip() {
        std::vector<std::unique_ptr<TBitmap>> pictures;
        std::mt19937 noise(14);
        for (int n = 0; n < distinct_pictures; ++n) {
            pictures.push_back(std::make_unique<TBitmap>());
            pictures.back()->SetPixelFormat(pf24bit);
            pictures.back()->SetSize(width, height);
            paint(*pictures.back(), n, noise);
        }
        auto start = clock_type::now();
        aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
        AVICOMPRESSOPTIONS options{};
        options.fccType = ICTYPE_VIDEO;
        options.fccHandler = MJPG;
        aviwriter_t::set_compression(w, pictures[0]->Handle(), &options);
        for (int n = 0; n < clip_frames; ++n)
            aviwriter_t::add_frame(w, pictures[n % distinct_pictures]->Handle());
        aviwriter_t::close(w);
        write_seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
        std::printf("clip: %d frames of %dx%d Motion JPEG, %.0f MB, %.1f kB a frame, written in %.1f s\n",
                    clip_frames, width, height, double(bytes) / 1e6, double(bytes) / clip_frames / 1e3,
                    write_seconds);
    }
    ~long_clip() { std::remove(path.c_str()); }
};

const long_clip& clip() {
    static long_clip c;
    return c;
}

// A bitmap the reader decodes into, as the preview window's.
struct frame_bitmap {
    TBitmap bitmap;
    frame_bitmap() {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(width, height);
    }
    bool read(AVIFrameUnpackT& r, int n) {
        return r.read_frame(n, bitmap.ScanLine(height - 1), std::size_t(bitmap.BytesPerScanLine()) * height);
    }
};

void BM_OpenClip(benchmark::State& state) {
    const std::string& path = clip().path;
    for (auto _ : state) {
        AVIFrameUnpackT reader;
        if (!reader.open(path.c_str()) || reader.frame_count() != clip_frames)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(reader.frames);
    }
}

// The first open in a process that has opened nothing yet: this program run again with
// --open_once=PATH, which opens the clip once and prints its wall and CPU milliseconds.
constexpr const char* open_once_flag = "--open_once=";

int open_once(const char* path) {
    const double cpu = cpu_seconds();
    const auto wall = clock_type::now();
    AVIFrameUnpackT reader;
    if (!reader.open(path) || reader.frame_count() != clip_frames) return 1;
    std::printf("%f %f\n", std::chrono::duration<double, std::milli>(clock_type::now() - wall).count(),
                (cpu_seconds() - cpu) * 1000);
    return 0;
}

void BM_FirstOpenFreshProcess(benchmark::State& state) {
    const std::string command =
        "/proc/" + std::to_string(getpid()) + "/exe " + open_once_flag + "'" + clip().path + "'";
    double wall_ms = 0, cpu_ms = 0;
    for (auto _ : state) {
        double wall = -1, cpu = -1;
        if (FILE* child = popen(command.c_str(), "r")) {
            if (std::fscanf(child, "%lf %lf", &wall, &cpu) != 2) wall = -1;
            if (pclose(child) != 0) wall = -1;
        }
        if (wall < 0) {
            state.SkipWithError("the fresh process could not open the clip");
            break;
        }
        wall_ms += wall;
        cpu_ms += cpu;
    }
    state.counters["open_wall_ms"] = wall_ms / double(state.iterations());
    state.counters["open_cpu_ms"] = cpu_ms / double(state.iterations());
}

void BM_RandomFrames(benchmark::State& state) {
    AVIFrameUnpackT reader;
    reader.open(clip().path.c_str());
    frame_bitmap frame;
    std::mt19937 seed(100);
    std::uniform_int_distribution<int> position(0, clip_frames - 1);
    std::vector<int> positions(random_reads);
    for (int& p : positions)
        p = position(seed);
    for (auto _ : state)
        for (int p : positions)
            if (!frame.read(reader, p)) state.SkipWithError("read failed");
    state.SetItemsProcessed(state.iterations() * random_reads);
}

// ffmpeg's CPU time (user and system) for a command, from the child's resource use.
double child_cpu_seconds(const std::string& command) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

std::string ffmpeg_decode(int frames) {
    return "ffmpeg -hide_banner -loglevel error -threads 1 -filter_threads 1 -i '" + clip().path +
           "' -frames:v " + std::to_string(frames) + " -pix_fmt bgr24 -f null -";
}

void BM_SteppingVersusFfmpeg(benchmark::State& state) {
    AVIFrameUnpackT reader;
    reader.open(clip().path.c_str());
    frame_bitmap frame;
    double ours_cpu = 0, ours_wall = 0, ffmpeg_cpu = 0;
    for (auto _ : state) {
        const double cpu = cpu_seconds();
        const auto wall = clock_type::now();
        for (int n = 0; n < steps; ++n)
            if (!frame.read(reader, n)) state.SkipWithError("read failed");
        ours_cpu += cpu_seconds() - cpu;
        ours_wall += std::chrono::duration<double>(clock_type::now() - wall).count();
        const double all = child_cpu_seconds(ffmpeg_decode(steps)),
                     start_up = child_cpu_seconds(ffmpeg_decode(1));
        if (all < 0 || start_up < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        ffmpeg_cpu += all - start_up;
    }
    const double frames = double(state.iterations()) * steps;
    state.counters["ours_cpu_ms"] = ours_cpu / frames * 1000;
    state.counters["ours_wall_ms"] = ours_wall / frames * 1000;
    state.counters["ffmpeg_cpu_ms"] = ffmpeg_cpu / frames * 1000;
    state.counters["ffmpeg_over_ours"] = ours_cpu > 0 ? ffmpeg_cpu / ours_cpu : 0;
}

} // namespace

BENCHMARK(BM_OpenClip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpenFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RandomFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteppingVersusFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], open_once_flag, std::strlen(open_once_flag)) == 0)
        return open_once(argv[1] + std::strlen(open_once_flag));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
