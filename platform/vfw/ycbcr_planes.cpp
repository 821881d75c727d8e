/*
 * Converts YUY2 or YV12 frames into full-range 4:2:0 planes, one band of 16 luma rows and 8 chroma
 * rows per call to convert_band, after reset has set the layout and size. Each sample goes through
 * a range_map, eight lanes at a time with SSE, sixteen with AVX2 when the CPU has it, and one by
 * one for the columns left over. For YUY2, each chroma sample is the rounded mean of two
 * vertically adjacent rows. Every plane row is padded to its stride with its last sample.
 */
#include "platform/vfw/ycbcr_planes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "platform/vfw/frame_format.h"

namespace tvx::vfw {
namespace {

// Studio range (luma 16..235, chroma 16..240 around 128) to the full range a JPEG decoder assumes:
// v clamped to [low, high], then round((v - low) * 255 / (high - low)), as factor / 1024 with the
// half added before the truncation (28 / 64 of a step). Eight 16-bit lanes at a time.
struct range_map {
    // from and to are the studio range's bounds and scale is 255 / (to - from) in units of 1 /
    // 1024; the vector fields hold the same values broadcast to every lane.
    int from, to, scale;
    __m128i low, high, factor, half;
    range_map(int from, int to, int scale)
        : from(from), to(to), scale(scale), low(_mm_set1_epi16(std::int16_t(from))),
          high(_mm_set1_epi16(std::int16_t(to))), factor(_mm_set1_epi16(std::int16_t(scale))),
          half(_mm_set1_epi16(28)) {}
    // Clamped and shifted, v is at most 224, so v * 64 + 28 stays under 65536, and the unsigned
    // high-half multiply gives ((v * 64 + 28) * scale) >> 16. For luma 235: (219 * 64 + 28) * 1192
    // >> 16 = 255; for 16 the result is 0.
    __m128i operator()(__m128i v) const {
        v = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, low), high), low);
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_slli_epi16(v, 6), half), factor);
    }
    BYTE operator()(int v) const {
        // The same arithmetic for one sample, used for the columns the vector loops leave; for
        // chroma 128: (112 * 64 + 28) * 1166 >> 16 = 128, so mid grey stays mid grey.
        return BYTE((((std::clamp(v, from, to) - from) * 64 + 28) * scale) >> 16);
    }
};

const range_map& luma_map() {
    // Function-local statics are built once, on first use, even when several threads convert at
    // once.
    static const range_map map(16, 235, 1192); // 255 / 219 = 1192 / 1024
    return map;
}
const range_map& chroma_map() {
    static const range_map map(16, 240, 1166); // 255 / 224 = 1166 / 1024
    return map;
}

std::size_t padded(LONG v, LONG unit) {
    // Rounds v up to a multiple of unit: 100 with a unit of 16 gives 112.
    return std::size_t((v + unit - 1) / unit * unit);
}

void pad_row(BYTE* row, LONG width, std::size_t stride) {
    // Needs width of at least 1, since it copies row[width - 1] into every padding byte.
    std::memset(row + width, row[width - 1], stride - std::size_t(width));
}

__m128i load(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Two YUY2 rows, 16 pixels a step from pixel x: the luma of each and the chroma of both averaged (8 U and
// 8 V), from one read of each row. Returns the pixels done.
LONG yuy2_row_pair(const BYTE* a, const BYTE* b, BYTE* luma_a, BYTE* luma_b, BYTE* u, BYTE* v, LONG x,
                   LONG width) {
    const range_map& luma = luma_map();
    const range_map& chroma = chroma_map();
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i low_words = _mm_set1_epi32(0x0000FFFF);
    // Only whole 16-pixel steps are taken, so no store passes width; the caller does the rest.
    for (; x + 16 <= width; x += 16) {
        const __m128i a0 = load(a + 2 * x), a1 = load(a + 2 * x + 16);
        const __m128i b0 = load(b + 2 * x), b1 = load(b + 2 * x + 16);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(luma_a + x),
            _mm_packus_epi16(luma(_mm_and_si128(a0, low_bytes)), luma(_mm_and_si128(a1, low_bytes))));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(luma_b + x),
            _mm_packus_epi16(luma(_mm_and_si128(b0, low_bytes)), luma(_mm_and_si128(b1, low_bytes))));
        // U V words, after the rounded mean of the two rows.
        const __m128i c0 = chroma(_mm_srli_epi16(_mm_avg_epu8(a0, b0), 8));
        const __m128i c1 = chroma(_mm_srli_epi16(_mm_avg_epu8(a1, b1), 8));
        // In each 32-bit lane U is the low word and V the high one; the values fit in 8 bits, so
        // the signed saturating packs leave them as they are.
        const __m128i us = _mm_packs_epi32(_mm_and_si128(c0, low_words), _mm_and_si128(c1, low_words));
        const __m128i vs = _mm_packs_epi32(_mm_srli_epi32(c0, 16), _mm_srli_epi32(c1, 16));
        // The low 8 bytes hold the U samples and the high 8 the V samples of the 16 pixels.
        const __m128i both = _mm_packus_epi16(us, vs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), both);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_srli_si128(both, 8));
    }
    return x;
}

#define TVX_AVX2 __attribute__((target("avx2")))

// The same mapping on sixteen 16-bit lanes.
TVX_AVX2 inline __m256i map_wide(const range_map& map, __m256i v) {
    const __m256i low = _mm256_set1_epi16(std::int16_t(map.from)),
                  high = _mm256_set1_epi16(std::int16_t(map.to));
    v = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(v, low), high), low);
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_slli_epi16(v, 6), _mm256_set1_epi16(28)),
                              _mm256_set1_epi16(std::int16_t(map.scale)));
}

TVX_AVX2 inline __m256i load_wide(const BYTE* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

constexpr int in_order = 0xD8; // quarters 0, 2, 1, 3

// The luma of 32 YUY2 pixels, in order.
TVX_AVX2 inline __m256i luma_wide(const range_map& map, __m256i p0, __m256i p1) {
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    const __m256i words0 = map_wide(map, _mm256_and_si256(p0, low_bytes));
    const __m256i words1 = map_wide(map, _mm256_and_si256(p1, low_bytes));
    // Each 256-bit pack interleaves its two inputs per 128-bit half, giving quarters words0 low,
    // words1 low, words0 high, words1 high; the permute restores words0 then words1.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(words0, words1), in_order);
}

// As yuy2_row_pair, 32 pixels a step. The packs work within each 128-bit half, so the quarters are put
// back in order after each.
TVX_AVX2 LONG yuy2_row_pair_wide(const BYTE* a, const BYTE* b, BYTE* luma_a, BYTE* luma_b, BYTE* u, BYTE* v,
                                 LONG width) {
    const range_map& luma = luma_map();
    const range_map& chroma = chroma_map();
    const __m256i low_words = _mm256_set1_epi32(0x0000FFFF);
    LONG x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a0 = load_wide(a + 2 * x), a1 = load_wide(a + 2 * x + 32);
        const __m256i b0 = load_wide(b + 2 * x), b1 = load_wide(b + 2 * x + 32);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma_a + x), luma_wide(luma, a0, a1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma_b + x), luma_wide(luma, b0, b1));
        const __m256i c0 = map_wide(chroma, _mm256_srli_epi16(_mm256_avg_epu8(a0, b0), 8));
        const __m256i c1 = map_wide(chroma, _mm256_srli_epi16(_mm256_avg_epu8(a1, b1), 8));
        const __m256i us = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_and_si256(c0, low_words), _mm256_and_si256(c1, low_words)), in_order);
        const __m256i vs = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srli_epi32(c0, 16), _mm256_srli_epi32(c1, 16)), in_order);
        // After the permute the low half holds the 16 U samples and the high half the 16 V
        // samples.
        const __m256i both = _mm256_permute4x64_epi64(_mm256_packus_epi16(us, vs), in_order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(both));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(both, 1));
    }
    return x;
}

bool has_avx2() {
    // The CPU is queried once; __builtin_cpu_init sets up the data that __builtin_cpu_supports
    // reads.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// One plane row mapped, 16 samples a step, the rest one by one.
void map_row(const range_map& map, const BYTE* s, BYTE* out, LONG n) {
    const __m128i zero = _mm_setzero_si128();
    LONG x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i bytes = load(s + x);
        // Bytes are widened to 16-bit words by interleaving with zero, mapped, and packed back.
        const __m128i lo = map(_mm_unpacklo_epi8(bytes, zero)), hi = map(_mm_unpackhi_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < n; ++x)
        out[x] = map(s[x]);
}

} // namespace

void ycbcr_planes::reset(DWORD fourcc, LONG width, LONG height) {
    layout = fourcc;
    w = width;
    h = height;
    // Strides are whole multiples of 16 luma and 8 chroma samples: a width of 100 gives 112 and
    // 56.
    y_stride = padded(w, 16);
    c_stride = padded((w + 1) / 2, 8);
    // The planes hold one band only; each call of convert_band overwrites them.
    y.assign(y_stride * band_rows, 0);
    cb.assign(c_stride * band_rows / 2, 0);
    cr.assign(c_stride * band_rows / 2, 0);
}

void ycbcr_planes::convert_band(const BYTE* frame, int first) {
    const LONG cw = w / 2;
    // Rows past the bottom read the last row, so a band that overruns the frame repeats it.
    auto source_row = [&](int row) { return std::min(LONG(row), h - 1); };
    if (layout == FOURCC_YUY2) {
        const std::size_t pitch = std::size_t(w) * 2;
        for (int i = 0; i < band_rows / 2; ++i) {
            const BYTE* a = frame + std::size_t(source_row(first + 2 * i)) * pitch;
            const BYTE* b = frame + std::size_t(source_row(first + 2 * i + 1)) * pitch;
            BYTE* luma_a = luma_row(2 * i);
            BYTE* luma_b = luma_row(2 * i + 1);
            BYTE* u = cb_row(i);
            BYTE* v = cr_row(i);
            // The AVX2 pass returns the pixels it did, a multiple of 32, and the SSE pass
            // continues from there; without AVX2 it starts at 0.
            const LONG wide = has_avx2() ? yuy2_row_pair_wide(a, b, luma_a, luma_b, u, v, w) : 0;
            const LONG done = yuy2_row_pair(a, b, luma_a, luma_b, u, v, wide, w);
            for (LONG x = done; x < w; ++x) {
                luma_a[x] = luma_map()(a[2 * x]);
                luma_b[x] = luma_map()(b[2 * x]);
            }
            // Chroma columns start at done / 2 because each covers two pixels.
            for (LONG x = done / 2; x < cw; ++x) {
                u[x] = chroma_map()((a[4 * x + 1] + b[4 * x + 1] + 1) >> 1);
                v[x] = chroma_map()((a[4 * x + 3] + b[4 * x + 3] + 1) >> 1);
            }
            pad_row(luma_a, w, y_stride);
            pad_row(luma_b, w, y_stride);
            pad_row(u, cw, c_stride);
            pad_row(v, cw, c_stride);
        }
        return;
    }
    // YV12: the luma plane, then V, then U, each chroma plane (w / 2) x (h / 2).
    const BYTE* v_plane = frame + std::size_t(w) * std::size_t(h);
    const BYTE* u_plane = v_plane + std::size_t(cw) * std::size_t(h / 2);
    for (int i = 0; i < band_rows; ++i) {
        BYTE* out = luma_row(i);
        map_row(luma_map(), frame + std::size_t(source_row(first + i)) * std::size_t(w), out, w);
        pad_row(out, w, y_stride);
    }
    for (int i = 0; i < band_rows / 2; ++i) {
        // Chroma row i of the band is row first / 2 + i of the half-height planes, clamped to
        // their last row.
        const std::size_t row = std::size_t(std::min(LONG(first / 2 + i), h / 2 - 1)) * std::size_t(cw);
        map_row(chroma_map(), u_plane + row, cb_row(i), cw);
        map_row(chroma_map(), v_plane + row, cr_row(i), cw);
        pad_row(cb_row(i), cw, c_stride);
        pad_row(cr_row(i), cw, c_stride);
    }
}

} // namespace tvx::vfw
