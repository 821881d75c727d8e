// One 720x576 24-bit frame through the codec object's Motion JPEG compress and decompress, beside
// libjpeg-turbo's own TurboJPEG calls on the same frame at the same quality and subsampling, timed in
// the same run. Reports microseconds per frame for both and their ratio (ours / TurboJPEG; the codec
// object's layers should add almost nothing, so the goal is below 1.1). Both decoders upsample the chroma
// the same cheap way (ours merges it into the colour conversion; TurboJPEG is asked for the same).

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "platform/vfw/mjpg_settings.h"
#include "video/videocompress.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int width = 720, height = 576, quality = 85;
constexpr int stride = width * 3; // a multiple of 4: no row padding

// A smooth moving picture, as a camera gives, bottom-up BGR.
std::vector<std::uint8_t> camera_like_frame() {
    std::vector<std::uint8_t> frame(std::size_t(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.data() + std::size_t(y) * stride + std::size_t(x) * 3;
            p[0] = std::uint8_t(x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(128 + 100 * std::sin((x + y) / 40.0));
        }
    return frame;
}

// The codec object with Motion JPEG open at the benchmark's quality (through its state file).
struct codec_object {
    VIDEOCOMPRESS* codec = VIDEOCOMPRESS::create();
    codec_object() {
        const auto state_path = std::filesystem::temp_directory_path() / "tarvex-bench-mjpg.state";
        tvx::vfw::mjpg_state state = tvx::vfw::make_mjpg_state(quality);
        if (std::FILE* f = std::fopen(state_path.c_str(), "wb")) {
            std::fwrite(&state, sizeof state, 1, f);
            std::fclose(f);
        }
        codec->SetCodecConfigFile(state_path.c_str());
        if (!codec->open("Motion JPEG", width, height, 24) || !codec->start_decoder())
            throw std::runtime_error("Motion JPEG does not open");
    }
    ~codec_object() { codec->release(); }
};

void report(benchmark::State& state, clock_type::duration ours, clock_type::duration theirs) {
    const double n = double(state.iterations());
    const double ours_us = std::chrono::duration<double, std::micro>(ours).count() / n;
    const double theirs_us = std::chrono::duration<double, std::micro>(theirs).count() / n;
    state.counters["kolbrin_us"] = ours_us;
    state.counters["turbojpeg_us"] = theirs_us;
    state.counters["ratio"] = theirs_us > 0 ? ours_us / theirs_us : 0;
}

void compress_frame(benchmark::State& state) {
    codec_object ours_codec;
    std::vector<std::uint8_t> frame = camera_like_frame();
    videoframe_t input, output;
    input.borrow(frame.data(), std::uint32_t(frame.size()));
    output.alloc(std::uint32_t(tjBufSize(width, height, TJSAMP_420)) * 2);
    tjhandle tj = tjInitCompress();
    std::vector<unsigned char> tj_out(tjBufSize(width, height, TJSAMP_420));
    clock_type::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = clock_type::now();
        output.flags = 255;
        if (!ours_codec.codec->compress(&input, &output)) state.SkipWithError("compress refused");
        auto t1 = clock_type::now();
        unsigned char* out = tj_out.data();
        unsigned long size = tj_out.size();
        if (tjCompress2(tj, frame.data(), width, stride, height, TJPF_BGR, &out, &size, TJSAMP_420, quality,
                        TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0)
            state.SkipWithError(tjGetErrorStr2(tj));
        auto t2 = clock_type::now();
        benchmark::DoNotOptimize(output.data);
        benchmark::DoNotOptimize(out);
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    tjDestroy(tj);
    report(state, ours, theirs);
}

void decompress_frame(benchmark::State& state) {
    codec_object ours_codec;
    std::vector<std::uint8_t> frame = camera_like_frame();
    videoframe_t input, packed, decoded;
    input.borrow(frame.data(), std::uint32_t(frame.size()));
    packed.alloc(std::uint32_t(tjBufSize(width, height, TJSAMP_420)) * 2);
    packed.flags = 255;
    if (!ours_codec.codec->compress(&input, &packed)) throw std::runtime_error("compress refused");
    decoded.alloc(std::uint32_t(frame.size()));
    std::vector<std::uint8_t> tj_out(frame.size());
    tjhandle tj = tjInitDecompress();
    clock_type::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = clock_type::now();
        if (!ours_codec.codec->decompress(&packed, &decoded)) state.SkipWithError("decompress refused");
        auto t1 = clock_type::now();
        if (tjDecompress2(tj, packed.data, packed.size, tj_out.data(), width, stride, height, TJPF_BGR,
                          TJFLAG_BOTTOMUP | TJFLAG_FASTUPSAMPLE) != 0)
            state.SkipWithError(tjGetErrorStr2(tj));
        auto t2 = clock_type::now();
        benchmark::DoNotOptimize(decoded.data);
        benchmark::DoNotOptimize(tj_out.data());
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    tjDestroy(tj);
    report(state, ours, theirs);
    state.SetLabel("both with the cheap chroma upsampling");
}

BENCHMARK(compress_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(decompress_frame)->Unit(benchmark::kMicrosecond);

} // namespace
