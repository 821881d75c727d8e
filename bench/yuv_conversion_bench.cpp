// YUY2 and YV12 frames into 24-bit bitmaps: the capture library's converters beside libyuv's
// conversion of the same frames, timed in the same run. Reports nanoseconds per pixel for both
// and their ratio (library time / libyuv time; below 1 means the library is faster), once for
// every row kernel level this processor runs; the highest level is what the library uses.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "video/pixel_rows.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// The fixed seed gives the same bytes on every run, and both converters read the same buffer.
std::vector<std::uint8_t> test_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return bytes;
}

// Both converters run back to back in each iteration and are timed separately. The framework's own
// time for the iteration covers the two together.
template <typename Library, typename Reference>
void compare(benchmark::State& state, std::size_t source_bytes, Library library, Reference reference) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<std::uint8_t> source = test_bytes(source_bytes);
    // Rows are packed at 3 bytes per pixel with no padding, so 640x480 needs 921,600 bytes. The
    // scratch buffer holds the 4-byte-per-pixel intermediate used by the reference path.
    std::vector<std::uint8_t> bitmap(std::size_t(w) * h * 3);
    std::vector<std::uint8_t> scratch(std::size_t(w) * h * 4);
    clock_type::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = clock_type::now();
        library(bitmap.data(), source.data(), w, h);
        auto t1 = clock_type::now();
        // The reference writes into the same bitmap and overwrites the library's output, so the
        // two outputs are never compared, only their timings.
        reference(bitmap.data(), scratch.data(), source.data(), w, h);
        auto t2 = clock_type::now();
        benchmark::DoNotOptimize(bitmap.data());
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    // For example, 640x480 converted in 1 ms per iteration comes to 1,000,000 ns over 307,200
    // pixels, about 3.26 ns per pixel.
    const double pixels = double(w) * h * double(state.iterations());
    const double ours_ns = std::chrono::duration<double, std::nano>(ours).count() / pixels;
    const double theirs_ns = std::chrono::duration<double, std::nano>(theirs).count() / pixels;
    state.counters["kolbrin_ns_px"] = ours_ns;
    state.counters["libyuv_ns_px"] = theirs_ns;
    // The ratio falls back to 0 when the reference time is zero, so the division never runs on a
    // zero.
    state.counters["ratio"] = theirs_ns > 0 ? ours_ns / theirs_ns : 0;
}

void yuy2_to_24bit(benchmark::State& state, kolbrin::vector_level level) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // YUY2 takes 2 bytes per pixel, so 640x480 is 614,400 bytes.
    compare(
        state, std::size_t(w) * h * 2,
        [level](std::uint8_t* out, const std::uint8_t* in, int w, int h) {
            kolbrin::yuy2_to_rgb24(level, out, in, w, h);
        },
        [](std::uint8_t* out, std::uint8_t* argb, const std::uint8_t* in, int w, int h) {
            // libyuv has no direct YUY2 to 24-bit path: through 32-bit, upside down like ours.
            libyuv::YUY2ToARGB(in, w * 2, argb, w * 4, w, -h);
            // The 32-bit image was already flipped in the step before, so this step uses a
            // positive height.
            libyuv::ARGBToRGB24(argb, w * 4, out, w * 3, w, h);
        });
}

void yv12_to_24bit(benchmark::State& state, kolbrin::vector_level level) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // YV12 takes 12 bits per pixel: a full luma plane and two quarter-size chroma planes, so
    // 640x480 is 460,800 bytes.
    compare(
        state, std::size_t(w) * h * 3 / 2,
        [level](std::uint8_t* out, const std::uint8_t* in, int w, int h) {
            kolbrin::yv12_to_rgb24(level, out, in, w, h);
        },
        [](std::uint8_t* out, std::uint8_t*, const std::uint8_t* in, int w, int h) {
            // In YV12 the V plane comes straight after luma and the U plane after V. That is why u
            // is placed past v, and I420ToRGB24 receives them in its own U, V order.
            const std::uint8_t* v = in + w * h;
            const std::uint8_t* u = v + (w / 2) * (h / 2);
            libyuv::I420ToRGB24(in, w, u, w / 2, v, w / 2, out, w * 3, w, -h);
        });
}

// The returned name becomes the suffix of each registered benchmark, such as yuy2_to_24bit/avx2.
const char* level_name(kolbrin::vector_level level) {
    switch (level) {
    case kolbrin::vector_level::none:
        return "scalar";
    case kolbrin::vector_level::sse2:
        return "sse2";
    case kolbrin::vector_level::ssse3:
        return "ssse3";
    case kolbrin::vector_level::avx2:
        return "avx2";
    case kolbrin::vector_level::avx512:
        return "avx512";
    }
    return "?";
}

// Registration runs during static initialisation, before the framework starts. Each level covered
// adds four rows: two conversions at two frame sizes each.
const bool registered = [] {
    using kolbrin::vector_level;
    for (vector_level level : {vector_level::none, vector_level::sse2, vector_level::ssse3,
                               vector_level::avx2, vector_level::avx512}) {
        // The break relies on the list being in ascending order and on the enum comparing in that
        // same order, so every level above the best one is skipped.
        if (level > kolbrin::best_vector_level()) break;
        const std::string suffix = std::string("/") + level_name(level);
        benchmark::RegisterBenchmark(("yuy2_to_24bit" + suffix).c_str(), yuy2_to_24bit, level)
            ->Args({640, 480})
            ->Args({720, 576})
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("yv12_to_24bit" + suffix).c_str(), yv12_to_24bit, level)
            ->Args({640, 480})
            ->Args({720, 576})
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
