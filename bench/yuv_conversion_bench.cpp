// YUY2 and YV12 frames into 24-bit bitmaps: the capture library's converters beside libyuv's
// conversion of the same frames, timed in the same run. Reports nanoseconds per pixel for both
// and their ratio (library time / libyuv time; below 1 means the library is faster).

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "video/pixel_convert.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

std::vector<std::uint8_t> test_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return bytes;
}

template <typename Library, typename Reference>
void compare(benchmark::State& state, std::size_t source_bytes, Library library, Reference reference) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<std::uint8_t> source = test_bytes(source_bytes);
    std::vector<std::uint8_t> bitmap(std::size_t(w) * h * 3);
    std::vector<std::uint8_t> scratch(std::size_t(w) * h * 4);
    clock_type::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = clock_type::now();
        library(bitmap.data(), source.data(), w, h);
        auto t1 = clock_type::now();
        reference(bitmap.data(), scratch.data(), source.data(), w, h);
        auto t2 = clock_type::now();
        benchmark::DoNotOptimize(bitmap.data());
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    const double pixels = double(w) * h * double(state.iterations());
    const double ours_ns = std::chrono::duration<double, std::nano>(ours).count() / pixels;
    const double theirs_ns = std::chrono::duration<double, std::nano>(theirs).count() / pixels;
    state.counters["kolbrin_ns_px"] = ours_ns;
    state.counters["libyuv_ns_px"] = theirs_ns;
    state.counters["ratio"] = theirs_ns > 0 ? ours_ns / theirs_ns : 0;
}

void yuy2_to_24bit(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    compare(state, std::size_t(w) * h * 2, kolbrin::yuy2_to_rgb24,
            [](std::uint8_t* out, std::uint8_t* argb, const std::uint8_t* in, int w, int h) {
                // libyuv has no direct YUY2 to 24-bit path: through 32-bit, upside down like ours.
                libyuv::YUY2ToARGB(in, w * 2, argb, w * 4, w, -h);
                libyuv::ARGBToRGB24(argb, w * 4, out, w * 3, w, h);
            });
}

void yv12_to_24bit(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    compare(state, std::size_t(w) * h * 3 / 2, kolbrin::yv12_to_rgb24,
            [](std::uint8_t* out, std::uint8_t*, const std::uint8_t* in, int w, int h) {
                const std::uint8_t* v = in + w * h;
                const std::uint8_t* u = v + (w / 2) * (h / 2);
                libyuv::I420ToRGB24(in, w, u, w / 2, v, w / 2, out, w * 3, w, -h);
            });
}

BENCHMARK(yuy2_to_24bit)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMicrosecond);
BENCHMARK(yv12_to_24bit)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMicrosecond);

} // namespace
