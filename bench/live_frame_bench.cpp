// What the capture thread does per live frame of the test-signal camera, one frame at a time on one
// thread: painting the test picture (as the camera delivers it) and the decompressor's conversion
// into the renderer's bottom-up RGB32, beside libyuv converting the same frame into ARGB (the same
// work; its rounding differs slightly). Reports microseconds per frame.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include "platform/dshow/pixel_convert.h"
#include "platform/dshow/test_signal.h"

#include <vector>

namespace {

using namespace tvx::dshow;

long yuv_bytes(const GUID& subtype, int w, int h) {
    return subtype == MEDIASUBTYPE_YUY2 ? long(w) * h * 2 : long(w) * h + 2L * (w / 2) * (h / 2);
}

void BM_TestPicture(benchmark::State& state, const GUID& subtype) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<BYTE> frame(std::size_t(yuv_bytes(subtype, w, h)));
    long n = 0;
    for (auto _ : state) {
        draw_test_picture(subtype, w, h, n++, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel("test-signal frame, us per frame");
}

void BM_ToRgb32(benchmark::State& state, const GUID& subtype) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<BYTE> frame(std::size_t(yuv_bytes(subtype, w, h)));
    draw_test_picture(subtype, w, h, 7, frame.data());
    std::vector<BYTE> rgb(std::size_t(w) * h * 4);
    const VideoShape shape{subtype, w, h, long(frame.size())};
    for (auto _ : state) {
        yuv_to_rgb(shape, frame.data(), rgb.data(), 32);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetLabel("decompressor to bottom-up RGB32, us per frame");
}

void BM_LibyuvToArgb(benchmark::State& state, const GUID& subtype) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<BYTE> frame(std::size_t(yuv_bytes(subtype, w, h)));
    draw_test_picture(subtype, w, h, 7, frame.data());
    std::vector<BYTE> rgb(std::size_t(w) * h * 4);
    const BYTE* v = frame.data() + w * h;
    const BYTE* u = v + (w / 2) * (h / 2);
    for (auto _ : state) {
        // A negative height writes bottom-up, as the decompressor does.
        if (subtype == MEDIASUBTYPE_YUY2)
            libyuv::YUY2ToARGB(frame.data(), w * 2, rgb.data(), w * 4, w, -h);
        else
            libyuv::I420ToARGB(frame.data(), w, u, w / 2, v, w / 2, rgb.data(), w * 4, w, -h);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetLabel("libyuv to bottom-up ARGB, us per frame");
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_TestPicture, yuy2, MEDIASUBTYPE_YUY2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ToRgb32, yuy2, MEDIASUBTYPE_YUY2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibyuvToArgb, yuy2, MEDIASUBTYPE_YUY2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ToRgb32, yv12, MEDIASUBTYPE_YV12)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibyuvToArgb, yv12, MEDIASUBTYPE_YV12)->Apply(sizes);

} // namespace
