// Stamping one recorded frame: field doubling, then the band under the canvas lock, as the
// recorder does for every frame of a clip.

#include <benchmark/benchmark.h>

#include "engine/recording/overlay.h"
#include "tests/engine/recording/speeding_overlay.h"

namespace {

void stamp_frame(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(width, height);
    TCanvas* c = frame.Canvas();
    const int line_height = select_band_tools(c, 11);

    overlay_t overlay = tvx::test::speeding_overlay();

    int frame_number = 0;
    for (auto _ : state) {
        // The clock text changes once a second, every 25 frames.
        overlay.frame_time.wSecond = WORD(frame_number++ / 25 % 60);
        double_fields(&frame, false);
        c->Lock();
        draw_overlay_band(c, &overlay, line_height, true, 70 + frame_number % 3);
        c->Unlock();
        benchmark::DoNotOptimize(frame.ScanLine(0));
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

} // namespace

BENCHMARK(stamp_frame)->Args({640, 480})->Args({720, 576})->Unit(benchmark::kMicrosecond);
