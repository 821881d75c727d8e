// What optimised Huffman tables would buy the Motion JPEG codec: one 720x576 frame compressed at the
// codec's default quality by libjpeg-turbo with its standard tables (what the codec writes) and with tables
// built for each frame (two passes over the coefficients), on three kinds of picture. The coefficients are
// the same either way, so the decoded picture is too: only the bytes and the time differ. The codec would
// take the optimised tables only for at most 10 % more compression time.

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vfw/mjpg_settings.h"

namespace {

constexpr int width = 720, height = 576;

using frame = std::vector<std::uint8_t>; // top-down BGR

// Smooth gradients, as an evenly lit scene gives.
frame smooth_frame() {
    frame f(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = f.data() + (std::size_t(y) * width + x) * 3;
            p[0] = std::uint8_t(x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(128 + 100 * std::sin((x + y) / 40.0));
        }
    return f;
}

// Fine texture and hard edges, as a street with cars, signs and foliage gives: blocks of random shade with
// smoothed noise over them.
frame textured_frame() {
    frame f(std::size_t(width) * height * 3);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    std::vector<int> block_shade(std::size_t(width / 24 + 1) * (height / 24 + 1) * 3);
    for (int& v : block_shade)
        v = int(next());
    int previous = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            previous = (previous * 3 + int(next())) / 4;
            for (int c = 0; c < 3; ++c) {
                const int shade = block_shade[(std::size_t(y / 24) * (width / 24 + 1) + x / 24) * 3 + c];
                f[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t((shade * 3 + previous) / 4);
            }
        }
    return f;
}

// Eight colour bars with a moving box, as the test-signal camera gives.
frame bars_frame() {
    static const std::uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                            {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    frame f(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool box = x >= 300 && x < 400 && y >= 250 && y < 330;
            for (int c = 0; c < 3; ++c)
                f[(std::size_t(y) * width + x) * 3 + c] = box ? 128 : bars[x * 8 / width][c];
        }
    return f;
}

std::vector<std::uint8_t> compress(const frame& picture, bool optimise) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, tvx::vfw::mjpg_default_quality, TRUE);
    info.optimize_coding = optimise ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.data() + std::size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

frame decompress(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    frame picture(std::size_t(width) * height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.data() + std::size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// Luma PSNR of the decoded picture against the original, in dB.
double luma_psnr(const frame& a, const frame& b) {
    double error = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        const double ya = 0.114 * a[i] + 0.587 * a[i + 1] + 0.299 * a[i + 2];
        const double yb = 0.114 * b[i] + 0.587 * b[i + 1] + 0.299 * b[i + 2];
        error += (ya - yb) * (ya - yb);
    }
    return 10 * std::log10(255.0 * 255.0 / (error / double(a.size() / 3)));
}

void BM_MjpegHuffmanTables(benchmark::State& state) {
    static const char* names[] = {"smooth", "textured", "bars"};
    const frame picture = state.range(0) == 0   ? smooth_frame()
                          : state.range(0) == 1 ? textured_frame()
                                                : bars_frame();
    const bool optimise = state.range(1) != 0;
    std::vector<std::uint8_t> jpeg;
    for (auto _ : state) {
        jpeg = compress(picture, optimise);
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.counters["jpeg_kB"] = double(jpeg.size()) / 1024;
    state.counters["psnr_y_dB"] = luma_psnr(picture, decompress(jpeg));
    state.SetLabel(std::string(names[state.range(0)]) +
                   (optimise ? ", optimised tables" : ", standard tables"));
}

} // namespace

BENCHMARK(BM_MjpegHuffmanTables)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
