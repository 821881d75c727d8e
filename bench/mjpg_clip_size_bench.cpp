// Motion JPEG clip size: bytes per 720x576 frame at the codec's default quality with libjpeg's
// standard Huffman tables (every:0, the codec before fitting), tables fitted to every frame
// (every:1), and tables fitted once every 25 frames (the codec's setting) or 250, beside ffmpeg's
// MJPEG encoder (its own tables for every frame) at the same luma PSNR. The coefficients do not
// depend on the tables, so all our rows decode to the same picture; ffmpeg's frames are decoded by
// the same decoder. ffmpeg runs at -q:v 1..10 on the same frames, and its bytes at our PSNR are
// interpolated between the two settings around it (log bytes linear in dB). CPU per frame is this
// thread's, for the compression alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/vfw/jpeg_frames.h"
#include "platform/vfw/mjpg_settings.h"

namespace {

constexpr LONG width = 720, height = 576;
constexpr int distinct_frames = 50; // two seconds of a scene that moves
constexpr int clip_frames = 250;
constexpr std::size_t frame_bytes = std::size_t(width) * height * 3;

using frame = std::vector<BYTE>; // bottom-up BGR, as the recorder's bitmaps

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Three scenes drifting across the picture, 50 frames each. "street": blocks of shade with hard
// edges over smooth shading, a little sensor noise; "camera": smooth shading that moves with
// stronger sensor noise, as the clip reader's bench paints; "smooth": the noiseless gradients of
// the codec benches.
std::vector<frame> make_scene(int kind) {
    std::vector<frame> all;
    std::uint32_t seed = 2026;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    std::vector<int> shade(64 * 64 * 3);
    for (int& v : shade)
        v = next();
    for (int n = 0; n < distinct_frames; ++n) {
        frame f(frame_bytes);
        for (LONG y = 0; y < height; ++y) {
            BYTE* row = f.data() + std::size_t(height - 1 - y) * width * 3;
            for (LONG x = 0; x < width; ++x) {
                const int sx = int(x) + 3 * n;
                for (int c = 0; c < 3; ++c) {
                    int v;
                    if (kind == 0) {
                        const int block = (int(y) / 24 % 64 * 64 + sx / 24 % 64) * 3;
                        const double wave = 40 * std::sin((sx + y) / 37.0) * std::cos((sx - 2 * y) / 53.0);
                        v = shade[block + c] / 2 + 64 + int(wave) + next() % 5 - 2;
                    } else if (kind == 2) {
                        const int base[3] = {(int(x) + n * 3) * 255 / (width + 1), int(y) * 255 / height,
                                             int(128 + 100 * std::sin((x + y + n) / 40.0))};
                        v = base[c];
                    } else {
                        const double wave = 90 * std::sin(sx / 57.0) * std::cos((y - 2 * n) / 43.0);
                        const int base[3] = {int(x) * 255 / width, int(y) * 255 / height, 128 + int(wave)};
                        v = base[c] + next() % 13 - 6;
                    }
                    row[x * 3 + c] = BYTE(std::clamp(v, 0, 255));
                }
            }
        }
        all.push_back(std::move(f));
    }
    return all;
}

const std::vector<frame>& scene(int kind) {
    static const std::vector<frame> scenes[3] = {make_scene(0), make_scene(1), make_scene(2)};
    return scenes[kind];
}

// Luma PSNR of decoded frames against the scene's, in dB, over all of them.
double luma_psnr(int kind, const std::vector<frame>& decoded) {
    double error = 0, samples = 0;
    for (std::size_t n = 0; n < decoded.size(); ++n) {
        const frame& a = scene(kind)[n % distinct_frames];
        const frame& b = decoded[n];
        for (std::size_t i = 0; i < frame_bytes; i += 3) {
            const double ya = 0.114 * a[i] + 0.587 * a[i + 1] + 0.299 * a[i + 2];
            const double yb = 0.114 * b[i] + 0.587 * b[i + 1] + 0.299 * b[i + 2];
            error += (ya - yb) * (ya - yb);
        }
        samples += double(frame_bytes / 3);
    }
    return 10 * std::log10(255.0 * 255.0 / (error / samples));
}

frame decode(const BYTE* jpeg, std::size_t size) {
    static tvx::vfw::jpeg_decoder decoder;
    frame out(frame_bytes);
    if (!decoder.decode(jpeg, size, out.data(), width, height, 24)) out.clear();
    return out;
}

// Our clip's PSNR, the same for every table choice: from the first `distinct_frames` frames.
double our_psnr(int kind) {
    static double values[3] = {0, 0, 0};
    double& value = values[kind];
    if (value == 0)
        value = [kind] {
            tvx::vfw::jpeg_encoder encoder(0);
            std::vector<BYTE> jpeg(tvx::vfw::jpeg_max_size(width, height));
            std::vector<frame> decoded;
            for (const frame& f : scene(kind)) {
                const std::size_t size = encoder.encode(
                    f.data(), width, height, 24, tvx::vfw::mjpg_default_quality, jpeg.data(), jpeg.size());
                decoded.push_back(decode(jpeg.data(), size));
            }
            return luma_psnr(kind, decoded);
        }();
    return value;
}

struct ffmpeg_point {
    double psnr, bytes_per_frame;
};

// ffmpeg's MJPEG at -q:v q over the scene (once round), its frames split at their start markers.
ffmpeg_point ffmpeg_at(int kind, int q) {
    const std::string base = "/tmp/tvx-bench-" + std::to_string(getpid());
    const std::string raw = base + "-scene.raw", out = base + "-ffmpeg.mjpeg";
    {
        std::ofstream f(raw, std::ios::binary);
        for (const frame& picture : scene(kind))
            for (LONG y = height - 1; y >= 0; --y) // top row first
                f.write(reinterpret_cast<const char*>(picture.data() + std::size_t(y) * width * 3),
                        width * 3);
    }
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -filter_threads 1 "
                                "-f rawvideo -pix_fmt bgr24 -video_size 720x576 -framerate 25 -i '" +
                                raw + "' -c:v mjpeg -qmin 1 -q:v " + std::to_string(q) +
                                " -threads 1 -f mjpeg -y '" + out + "'";
    const int status = std::system(command.c_str());
    std::remove(raw.c_str());
    std::ifstream in(out, std::ios::binary);
    const std::vector<BYTE> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    if (status != 0 || stream.empty()) return {0, 0};
    // FF D8 never occurs inside entropy-coded data (an FF there is followed by 00 or a restart code).
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xD8) starts.push_back(i);
    starts.push_back(stream.size());
    std::vector<frame> decoded;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        decoded.push_back(decode(stream.data() + starts[k], starts[k + 1] - starts[k]));
        if (decoded.back().empty()) return {0, 0};
    }
    if (decoded.size() != scene(kind).size()) return {0, 0};
    return {luma_psnr(kind, decoded), double(stream.size()) / double(decoded.size())};
}

// ffmpeg's settings over one scene, finest first.
const std::vector<ffmpeg_point>& ffmpeg_curve(int kind) {
    static std::vector<ffmpeg_point> curves[3];
    std::vector<ffmpeg_point>& points = curves[kind];
    if (points.empty())
        for (int q = 1; q <= 10; ++q)
            points.push_back(ffmpeg_at(kind, q));
    return points;
}

// ffmpeg's bytes per frame at `psnr`, between the two settings around it; 0 when none brackets it.
double ffmpeg_bytes_at(int kind, double psnr) {
    const std::vector<ffmpeg_point>& points = ffmpeg_curve(kind);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const ffmpeg_point &a = points[i], &b = points[i + 1]; // a: the finer setting
        if (a.bytes_per_frame <= 0 || b.bytes_per_frame <= 0) return 0;
        if (psnr <= a.psnr && psnr >= b.psnr) {
            const double t = a.psnr > b.psnr ? (a.psnr - psnr) / (a.psnr - b.psnr) : 0;
            return std::exp(std::log(a.bytes_per_frame) +
                            t * (std::log(b.bytes_per_frame) - std::log(a.bytes_per_frame)));
        }
    }
    return 0;
}

void BM_ClipBytes(benchmark::State& state) {
    const int every = int(state.range(0)), kind = int(state.range(1));
    const double psnr = our_psnr(kind), theirs = ffmpeg_bytes_at(kind, psnr); // the scene made, untimed
    std::vector<BYTE> jpeg(tvx::vfw::jpeg_max_size(width, height));
    double cpu = 0, bytes = 0, frames = 0;
    for (auto _ : state) {
        tvx::vfw::jpeg_encoder encoder(every); // a fresh clip
        const double start = thread_cpu_seconds();
        for (int n = 0; n < clip_frames; ++n) {
            const std::size_t size =
                encoder.encode(scene(kind)[n % distinct_frames].data(), width, height, 24,
                               tvx::vfw::mjpg_default_quality, jpeg.data(), jpeg.size());
            if (size == 0) {
                state.SkipWithError("a frame failed");
                return;
            }
            bytes += double(size);
        }
        cpu += thread_cpu_seconds() - start;
        frames += clip_frames;
    }
    state.counters["cpu_ms"] = cpu / frames * 1000;
    state.counters["kB"] = bytes / frames / 1000;
    state.counters["psnr_y_dB"] = psnr;
    state.counters["ffmpeg_kB"] = theirs / 1000; // 0: ffmpeg's finest setting stays below our PSNR
    state.counters["ffmpeg_best_psnr_y_dB"] = ffmpeg_curve(kind).front().psnr;
    state.counters["ffmpeg_best_kB"] = ffmpeg_curve(kind).front().bytes_per_frame / 1000;
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? bytes / frames / theirs : 0;
    state.SetLabel(every == 0 ? "standard tables"
                              : "tables fitted every " + std::to_string(every) + " frames");
}

} // namespace

BENCHMARK(BM_ClipBytes)
    ->ArgNames({"every", "scene"})
    ->ArgsProduct({{0, 1, 25, 250}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
