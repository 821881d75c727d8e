#include "video/pixel_rows.h"

#ifdef __SSE2__
#include <immintrin.h>

#include <cstring>

namespace kolbrin {
namespace {

// Each rounded term of the YUY2 tables, round(m (x - offset) / 1000), equals (a x + b) >> shift
// for every byte x; the constants were found by exhaustive search, and the tests hold the
// converter to the tables.
struct exact_term {
    std::int16_t a;
    std::int32_t b;
    int shift;
};
constexpr exact_term luma_term = {298, -4642, 8};        // 1.164 (Y - 16)
constexpr exact_term blue_u_term = {4133, -528000, 11};  // 2.018 (U - 128)
constexpr exact_term green_u_term = {-3203, 414080, 13}; // -0.391 (U - 128)
constexpr exact_term red_v_term = {26149, -3338840, 14}; // 1.596 (V - 128)
constexpr exact_term green_v_term = {-1665, 214144, 11}; // -0.813 (V - 128)

bool detect_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
bool detect_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool has_ssse3 = detect_ssse3();
const bool has_avx2 = detect_avx2();

// Eight pixels, B G R each, from the low eight bytes of the three channel registers.
__attribute__((target("ssse3"))) void store_bgr8_ssse3(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    const char x = char(0x80);            // a zero byte
    __m128i bg = _mm_unpacklo_epi8(b, g); // b0 g0 b1 g1 ... b7 g7
    __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(bg, _mm_setr_epi8(0, 1, x, 2, 3, x, 4, 5, x, 6, 7, x, 8, 9, x, 10)),
                     _mm_shuffle_epi8(r, _mm_setr_epi8(x, x, 0, x, x, 1, x, x, 2, x, x, 3, x, x, 4, x)));
    __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(bg, _mm_setr_epi8(11, x, 12, 13, x, 14, 15, x, x, x, x, x, x, x, x, x)),
                     _mm_shuffle_epi8(r, _mm_setr_epi8(x, 5, x, x, 6, x, x, 7, x, x, x, x, x, x, x, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);
}

void store_bgr8(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    if (has_ssse3) {
        store_bgr8_ssse3(out, b, g, r);
        return;
    }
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

// ---- eight pixels a step (SSE2) ----

struct lanes {
    __m128i lo, hi; // pixels 0..3 and 4..7 as 32-bit values
};

inline lanes term(__m128i x, const exact_term& t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_set1_epi32(std::uint16_t(t.a));
    const __m128i b = _mm_set1_epi32(t.b);
    return {_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, zero), a), b), t.shift),
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, zero), a), b), t.shift)};
}

// The saturating packs clamp each 32-bit value to 0..255.
inline __m128i clamped_bytes(__m128i lo, __m128i hi) {
    __m128i words = _mm_packs_epi32(lo, hi);
    return _mm_packus_epi16(words, words);
}

int yuy2_row_sse2(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const __m128i low_byte = _mm_set1_epi16(0x00FF);
    int p = 0;
    for (; p + 4 <= pairs; p += 4, source += 16, out += 24) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        __m128i y = _mm_and_si128(pixels, low_byte);
        __m128i uv = _mm_srli_epi16(pixels, 8);
        __m128i u =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
        __m128i v =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
        lanes k = term(y, luma_term);
        lanes ub = term(u, blue_u_term), ug = term(u, green_u_term);
        lanes vr = term(v, red_v_term), vg = term(v, green_v_term);
        store_bgr8(out, clamped_bytes(_mm_add_epi32(k.lo, ub.lo), _mm_add_epi32(k.hi, ub.hi)),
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

inline std::int32_t factor_pair(yv12_factors f) {
    return std::uint16_t(f.luma) | std::uint16_t(f.chroma) << 16;
}

int yv12_row_sse2(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                  const std::uint8_t* v_row, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y_bias = _mm_set1_epi16(16), c_bias = _mm_set1_epi16(128);
    const __m128i k_b = _mm_set1_epi32(factor_pair(blue_d)), k_g = _mm_set1_epi32(factor_pair(green_d));
    const __m128i k_r = _mm_set1_epi32(factor_pair(red_e)), k_ge = _mm_set1_epi32(std::uint16_t(green_e));
    int j = 0;
    for (; j + 8 <= width; j += 8, out += 24) {
        std::int32_t u4, v4;
        std::memcpy(&u4, u_row + j / 2, 4);
        std::memcpy(&v4, v_row + j / 2, 4);
        __m128i y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + j)), zero), y_bias);
        __m128i u = _mm_cvtsi32_si128(u4), v = _mm_cvtsi32_si128(v4);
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
        store_bgr8(out, to_bytes(sum(d, k_b)), to_bytes(g), to_bytes(sum(e, k_r)));
    }
    return j;
}

// ---- sixteen pixels a step (AVX2): the same steps on both 128-bit halves at once ----

struct lanes256 {
    __m256i lo, hi;
};

__attribute__((target("avx2"))) inline lanes256 term256(__m256i x, const exact_term& t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_set1_epi32(std::uint16_t(t.a));
    const __m256i b = _mm256_set1_epi32(t.b);
    return {
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, zero), a), b), t.shift),
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, zero), a), b),
                          t.shift)};
}

__attribute__((target("avx2"))) inline __m256i clamped_bytes256(lanes256 s) {
    __m256i words = _mm256_packs_epi32(s.lo, s.hi);
    return _mm256_packus_epi16(words, words);
}

// Pixels 0..7 of each half are stored from the low bytes of that half.
__attribute__((target("avx2"))) inline void store_bgr16(std::uint8_t* out, lanes256 b, lanes256 g,
                                                        lanes256 r) {
    __m256i bb = clamped_bytes256(b), gg = clamped_bytes256(g), rr = clamped_bytes256(r);
    store_bgr8_ssse3(out, _mm256_castsi256_si128(bb), _mm256_castsi256_si128(gg), _mm256_castsi256_si128(rr));
    store_bgr8_ssse3(out + 24, _mm256_extracti128_si256(bb, 1), _mm256_extracti128_si256(gg, 1),
                     _mm256_extracti128_si256(rr, 1));
}

__attribute__((target("avx2"))) inline lanes256 yv12_sum256(__m256i y, __m256i second, __m256i factors) {
    return {_mm256_madd_epi16(_mm256_unpacklo_epi16(y, second), factors),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(y, second), factors)};
}

__attribute__((target("avx2"))) inline lanes256 shifted256(lanes256 s) {
    return {_mm256_srai_epi32(s.lo, 8), _mm256_srai_epi32(s.hi, 8)};
}

__attribute__((target("avx2"))) int yuy2_row_avx2(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const __m256i low_byte = _mm256_set1_epi16(0x00FF);
    int p = 0;
    for (; p + 8 <= pairs; p += 8, source += 32, out += 48) {
        __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        __m256i y = _mm256_and_si256(pixels, low_byte);
        __m256i uv = _mm256_srli_epi16(pixels, 8);
        __m256i u = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)),
                                           _MM_SHUFFLE(2, 2, 0, 0));
        __m256i v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)),
                                           _MM_SHUFFLE(3, 3, 1, 1));
        lanes256 k = term256(y, luma_term);
        lanes256 ub = term256(u, blue_u_term), ug = term256(u, green_u_term);
        lanes256 vr = term256(v, red_v_term), vg = term256(v, green_v_term);
        lanes256 b = {_mm256_add_epi32(k.lo, ub.lo), _mm256_add_epi32(k.hi, ub.hi)};
        lanes256 g = {_mm256_add_epi32(_mm256_add_epi32(k.lo, ug.lo), vg.lo),
                      _mm256_add_epi32(_mm256_add_epi32(k.hi, ug.hi), vg.hi)};
        lanes256 r = {_mm256_add_epi32(k.lo, vr.lo), _mm256_add_epi32(k.hi, vr.hi)};
        store_bgr16(out, b, g, r);
    }
    return p;
}

__attribute__((target("avx2"))) int yv12_row_avx2(std::uint8_t* out, const std::uint8_t* luma,
                                                  const std::uint8_t* u_row, const std::uint8_t* v_row,
                                                  int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y_bias = _mm256_set1_epi16(16), c_bias = _mm256_set1_epi16(128);
    const __m256i k_b = _mm256_set1_epi32(factor_pair(blue_d)), k_g = _mm256_set1_epi32(factor_pair(green_d));
    const __m256i k_r = _mm256_set1_epi32(factor_pair(red_e)),
                  k_ge = _mm256_set1_epi32(std::uint16_t(green_e));
    int j = 0;
    for (; j + 16 <= width; j += 16, out += 48) {
        __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u_row + j / 2));
        __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v_row + j / 2));
        __m256i y = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + j))), y_bias);
        __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), c_bias);
        __m256i e = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), c_bias);
        lanes256 g = yv12_sum256(y, d, k_g);
        g.lo = _mm256_add_epi32(g.lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(e, zero), k_ge));
        g.hi = _mm256_add_epi32(g.hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(e, zero), k_ge));
        store_bgr16(out, shifted256(yv12_sum256(y, d, k_b)), shifted256(g),
                    shifted256(yv12_sum256(y, e, k_r)));
    }
    return j;
}

} // namespace

int yuy2_row_vector(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    int done = has_avx2 ? yuy2_row_avx2(out, source, pairs) : 0;
    return done + yuy2_row_sse2(out + 6 * done, source + 4 * done, pairs - done);
}

int yv12_row_vector(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                    const std::uint8_t* v_row, int width) {
    int done = has_avx2 ? yv12_row_avx2(out, luma, u_row, v_row, width) : 0;
    // The eight-pixel steps go on from an even pixel, so the chroma rows advance by half.
    return done +
           yv12_row_sse2(out + 3 * done, luma + done, u_row + done / 2, v_row + done / 2, width - done);
}

} // namespace kolbrin

#else

namespace kolbrin {

int yuy2_row_vector(std::uint8_t*, const std::uint8_t*, int) {
    return 0;
}
int yv12_row_vector(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, int) {
    return 0;
}

} // namespace kolbrin

#endif
