/*
 * Picks the widest instruction set the processor runs and sends row conversions to it. The YUY2
 * and YV12 entry points chain the AVX-512, AVX2 and SSSE3 kernels: each takes what it can and
 * moves the pointers on, then the SSE2 loops written here finish with eight pixels a step. A
 * requested level is lowered to best_vector_level, so no kernel runs instructions the processor
 * lacks. The SSE2 loops use exact integer terms of the scalar arithmetic and an SSSE3 byte shuffle
 * for the interleaved store when it is available. Built without SSE2, every kernel returns zero
 * and the callers convert every pixel in scalar code.
 */
#include "video/pixel_rows.h"

#ifdef __SSE2__
#include "video/pixel_rows_avx2.h"
#include "video/pixel_rows_avx512.h"
#include "video/pixel_rows_ssse3.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace kolbrin {
namespace {

// Each rounded term of the YUY2 tables, round(m (x - offset) / 1000), equals (a x + b) >> shift
// for every byte x; the constants were found by exhaustive search, and the tests hold the
// converter to the tables.
struct exact_term {
    std::int16_t a;
    // b is 32-bit because the offsets exceed the 16-bit range, while a stays within 16 bits for
    // the multiply-add.
    std::int32_t b;
    int shift;
};
constexpr exact_term luma_term = {298, -4642, 8};        // 1.164 (Y - 16)
constexpr exact_term blue_u_term = {4133, -528000, 11};  // 2.018 (U - 128)
constexpr exact_term green_u_term = {-3203, 414080, 13}; // -0.391 (U - 128)
constexpr exact_term red_v_term = {26149, -3338840, 14}; // 1.596 (V - 128)
constexpr exact_term green_v_term = {-1665, 214144, 11}; // -0.813 (V - 128)

// Checks from the widest set down and returns the first one supported; this branch is only built
// with SSE2, so SSE2 is the floor.
vector_level detect_level() {
    // Fills in the processor feature data so that the checks below hold even during static
    // initialisation.
    __builtin_cpu_init();
    // Both F and BW are required, as the header defines the avx512 level.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return vector_level::avx512;
    if (__builtin_cpu_supports("avx2")) return vector_level::avx2;
    if (__builtin_cpu_supports("ssse3")) return vector_level::ssse3;
    return vector_level::sse2;
}

// Eight pixels, B G R each, from the low eight bytes of the three channel registers.
__attribute__((target("ssse3"))) void store_bgr8_ssse3(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    // A shuffle index with its high bit set makes the byte zero, which leaves room for the other
    // channel when the two shuffles are ORed.
    const char x = char(0x80);            // a zero byte
    __m128i bg = _mm_unpacklo_epi8(b, g); // b0 g0 b1 g1 ... b7 g7
    // first holds pixels 0..4 and the B of pixel 5; second holds the G and R of pixel 5 and then
    // pixels 6 and 7, for 24 bytes in all.
    __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(bg, _mm_setr_epi8(0, 1, x, 2, 3, x, 4, 5, x, 6, 7, x, 8, 9, x, 10)),
                     _mm_shuffle_epi8(r, _mm_setr_epi8(x, x, 0, x, x, 1, x, x, 2, x, x, 3, x, x, 4, x)));
    __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(bg, _mm_setr_epi8(11, x, 12, 13, x, 14, 15, x, x, x, x, x, x, x, x, x)),
                     _mm_shuffle_epi8(r, _mm_setr_epi8(x, 5, x, x, 6, x, x, 7, x, x, x, x, x, x, x, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);
}

template <bool Ssse3> void store_bgr8(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    if constexpr (Ssse3) {
        store_bgr8_ssse3(out, b, g, r);
    } else {
        // Without SSSE3 there is no byte shuffle, so the registers are spilled and interleaved one
        // byte at a time.
        alignas(16) std::uint8_t blue[16], green[16], red[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(blue), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(green), g);
        _mm_store_si128(reinterpret_cast<__m128i*>(red), r);
        for (int i = 0; i < 8; ++i, out += 3) {
            out[0] = blue[i];
            out[1] = green[i];
            out[2] = red[i];
        }
    }
}

// ---- eight pixels a step (SSE2) ----

struct lanes {
    __m128i lo, hi; // pixels 0..3 and 4..7 as 32-bit values
};

inline lanes term(__m128i x, const exact_term& t) {
    const __m128i zero = _mm_setzero_si128();
    // The factor is stored as an unsigned word in the low half of each 32-bit lane with zero above
    // it; madd reads it back as signed, so negative factors work.
    const __m128i a = _mm_set1_epi32(std::uint16_t(t.a));
    const __m128i b = _mm_set1_epi32(t.b);
    // Each 16-bit x is widened to a 32-bit lane next to a zero word, so madd yields exactly a * x;
    // adding b and shifting then gives the rounded term.
    return {_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, zero), a), b), t.shift),
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, zero), a), b), t.shift)};
}

// The saturating packs clamp each 32-bit value to 0..255.
inline __m128i clamped_bytes(__m128i lo, __m128i hi) {
    __m128i words = _mm_packs_epi32(lo, hi);
    return _mm_packus_epi16(words, words);
}

// Ssse3 chooses only the store; the arithmetic is SSE2 in both forms.
template <bool Ssse3> int yuy2_row_sse2(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const __m128i low_byte = _mm_set1_epi16(0x00FF);
    int p = 0;
    // Four pairs (16 source bytes) per step; fewer than four left over are for the caller.
    for (; p + 4 <= pairs; p += 4, source += 16, out += 24) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        // In YUY2 the even bytes are luma and the odd bytes alternate U and V; the mask and the
        // shift split them into 16-bit words.
        __m128i y = _mm_and_si128(pixels, low_byte);
        __m128i uv = _mm_srli_epi16(pixels, 8);
        // Copies each pair's U into the words of both of its pixels: words U0 V0 U1 V1 become U0
        // U0 U1 U1; the V shuffle takes words 1 and 3 the same way.
        __m128i u =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
        __m128i v =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
        lanes k = term(y, luma_term);
        lanes ub = term(u, blue_u_term), ug = term(u, green_u_term);
        lanes vr = term(v, red_v_term), vg = term(v, green_v_term);
        // Blue is luma plus U's term, red is luma plus V's term, and green is luma plus both green
        // terms, each clamped to a byte.
        store_bgr8<Ssse3>(out, clamped_bytes(_mm_add_epi32(k.lo, ub.lo), _mm_add_epi32(k.hi, ub.hi)),
                          clamped_bytes(_mm_add_epi32(_mm_add_epi32(k.lo, ug.lo), vg.lo),
                                        _mm_add_epi32(_mm_add_epi32(k.hi, ug.hi), vg.hi)),
                          clamped_bytes(_mm_add_epi32(k.lo, vr.lo), _mm_add_epi32(k.hi, vr.hi)));
    }
    return p;
}

// YV12 sums 298 C + f D + g E come from pairwise multiply-adds; (sum >> 8) is then clamped.
struct yv12_factors {
    std::int16_t luma, chroma;
};
constexpr yv12_factors blue_d = {298, 516}, green_d = {298, -100}, red_e = {298, 409};
constexpr std::int16_t green_e = -208;

// Luma goes in the low 16 bits and chroma in the high 16 bits, the (C, D) word order that
// unpacklo_epi16(y, second) produces.
inline std::int32_t factor_pair(yv12_factors f) {
    return std::uint16_t(f.luma) | std::uint16_t(f.chroma) << 16;
}

template <bool Ssse3>
int yv12_row_sse2(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                  const std::uint8_t* v_row, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y_bias = _mm_set1_epi16(16), c_bias = _mm_set1_epi16(128);
    const __m128i k_b = _mm_set1_epi32(factor_pair(blue_d)), k_g = _mm_set1_epi32(factor_pair(green_d));
    // Green has a third term, -208 E; k_ge pairs it with zero, so madd of (E, 0) adds that term
    // alone.
    const __m128i k_r = _mm_set1_epi32(factor_pair(red_e)), k_ge = _mm_set1_epi32(std::uint16_t(green_e));
    int j = 0;
    // Eight pixels per step, using four chroma samples from each chroma row.
    for (; j + 8 <= width; j += 8, out += 24) {
        std::int32_t u4, v4;
        // memcpy reads four chroma bytes at any alignment.
        std::memcpy(&u4, u_row + j / 2, 4);
        std::memcpy(&v4, v_row + j / 2, 4);
        __m128i y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + j)), zero), y_bias);
        __m128i u = _mm_cvtsi32_si128(u4), v = _mm_cvtsi32_si128(v4);
        // Unpacking u with itself repeats each sample for its two pixels; the samples are then
        // widened and centred, u0 u0 u1 u1 ... minus 128.
        __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(u, u), zero), c_bias);
        __m128i e = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(v, v), zero), c_bias);
        auto sum = [&](__m128i second, __m128i factors) {
            return lanes{_mm_madd_epi16(_mm_unpacklo_epi16(y, second), factors),
                         _mm_madd_epi16(_mm_unpackhi_epi16(y, second), factors)};
        };
        auto to_bytes = [](lanes s) {
            return clamped_bytes(_mm_srai_epi32(s.lo, 8), _mm_srai_epi32(s.hi, 8));
        };
        lanes g = sum(d, k_g);
        g.lo = _mm_add_epi32(g.lo, _mm_madd_epi16(_mm_unpacklo_epi16(e, zero), k_ge));
        g.hi = _mm_add_epi32(g.hi, _mm_madd_epi16(_mm_unpackhi_epi16(e, zero), k_ge));
        store_bgr8<Ssse3>(out, to_bytes(sum(d, k_b)), to_bytes(g), to_bytes(sum(e, k_r)));
    }
    return j;
}

} // namespace

vector_level best_vector_level() {
    // Detected on first use, so that callers during static initialisation see it too.
    static const vector_level best = detect_level();
    return best;
}

int yuy2_row_vector(vector_level level, std::uint8_t* out, const std::uint8_t* source, int pairs) {
    // E.g. a request for avx512 on an AVX2 processor runs AVX2 and the levels below it.
    level = std::min(level, best_vector_level());
    if (level == vector_level::none) return 0;
    int done = 0;
    // After each kernel the pointers and the remaining count move past what it converted, so the
    // next, narrower kernel carries on from there.
    auto step = [&](int pairs_done) {
        out += 6 * pairs_done;
        source += 4 * pairs_done;
        pairs -= pairs_done;
        done += pairs_done;
    };
    // The narrower kernels run only while pairs remain.
    if (level >= vector_level::avx512) step(avx512::yuy2_row(out, source, pairs));
    if (level >= vector_level::avx2 && pairs > 0) step(avx2::yuy2_row(out, source, pairs));
    if (level >= vector_level::ssse3 && pairs > 0) step(ssse3::yuy2_row(out, source, pairs));
    // The SSE2 loop runs last and uses the SSSE3 store whenever the level allows it.
    if (pairs == 0) return done;
    return done + (level >= vector_level::ssse3 ? yuy2_row_sse2<true>(out, source, pairs)
                                                : yuy2_row_sse2<false>(out, source, pairs));
}

int yv12_row_vector(vector_level level, std::uint8_t* out, const std::uint8_t* luma,
                    const std::uint8_t* u_row, const std::uint8_t* v_row, int width) {
    level = std::min(level, best_vector_level());
    if (level == vector_level::none) return 0;
    // Every kernel converts an even number of pixels, so the chroma rows advance by half of them.
    int done = 0;
    auto step = [&](int pixels_done) {
        out += 3 * pixels_done;
        luma += pixels_done;
        u_row += pixels_done / 2;
        v_row += pixels_done / 2;
        width -= pixels_done;
        done += pixels_done;
    };
    if (level >= vector_level::avx512) step(avx512::yv12_row(out, luma, u_row, v_row, width));
    if (level >= vector_level::avx2 && width > 1) step(avx2::yv12_row(out, luma, u_row, v_row, width));
    if (level >= vector_level::ssse3 && width > 1) step(ssse3::yv12_row(out, luma, u_row, v_row, width));
    // Fewer than two pixels left go to the caller's scalar tail.
    if (width < 2) return done;
    return done + (level >= vector_level::ssse3 ? yv12_row_sse2<true>(out, luma, u_row, v_row, width)
                                                : yv12_row_sse2<false>(out, luma, u_row, v_row, width));
}

int yv12_row_pair_vector(vector_level level, std::uint8_t* out0, std::uint8_t* out1,
                         const std::uint8_t* luma0, const std::uint8_t* luma1, const std::uint8_t* u_row,
                         const std::uint8_t* v_row, int width) {
    level = std::min(level, best_vector_level());
    // The AVX2 pair shares the chroma terms between the rows; the AVX-512 rows stay as they are.
    if (level == vector_level::avx2)
        if (int done = avx2::yv12_row_pair(out0, out1, luma0, luma1, u_row, v_row, width)) return done;
    // Both rows are converted alone with the same level and width, so they return the same count;
    // this path also takes the AVX2 case when the pair kernel returns 0 for fewer than 32 even
    // pixels.
    yv12_row_vector(level, out1, luma1, u_row, v_row, width);
    return yv12_row_vector(level, out0, luma0, u_row, v_row, width);
}

} // namespace kolbrin

#else

namespace kolbrin {

// Built without SSE2, no kernel exists: each entry point converts nothing and returns 0.
vector_level best_vector_level() {
    return vector_level::none;
}
int yuy2_row_vector(vector_level, std::uint8_t*, const std::uint8_t*, int) {
    return 0;
}
int yv12_row_vector(vector_level, std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                    const std::uint8_t*, int) {
    return 0;
}
int yv12_row_pair_vector(vector_level, std::uint8_t*, std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                         const std::uint8_t*, const std::uint8_t*, int) {
    return 0;
}

} // namespace kolbrin

#endif

namespace kolbrin {

// The forms without a level run at the processor's best level.
int yuy2_row_vector(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    return yuy2_row_vector(best_vector_level(), out, source, pairs);
}
int yv12_row_vector(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                    const std::uint8_t* v_row, int width) {
    return yv12_row_vector(best_vector_level(), out, luma, u_row, v_row, width);
}

} // namespace kolbrin
