#include "video/pixel_convert.h"

#include "video/yuy2_tables.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace kolbrin {
namespace {

inline std::uint8_t clamp_field(std::uint32_t field, int bias) {
    return yuy2_clamp_table[int(field) - bias + yuy2_clamp_zero];
}

inline void put_yuy2_pixel(std::uint8_t* out, std::uint32_t s) {
    out[0] = clamp_field(s & 1023, yuy2_blue_bias);
    out[1] = clamp_field(s >> 10 & 1023, yuy2_green_bias);
    out[2] = clamp_field(s >> 20, yuy2_red_bias);
}

// (sum >> 8) clamped to 0..255; the sums of 8-bit samples stay within the clamp table's reach.
inline std::uint8_t yv12_clamp(int sum) {
    return yuy2_clamp_table[(sum >> 8) + yuy2_clamp_zero];
}

} // namespace

namespace {

#ifdef __SSE2__
// Each rounded term of the tables, round(m (x - offset) / 1000), equals (a x + b) >> shift for
// every byte x; the constants were found by exhaustive search and are checked by the tests
// against the tables.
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

// Eight pixels, B G R each, from the low eight bytes of the three channel registers: with byte
// shuffles where the processor has them, else byte by byte.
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

void store_bgr8_bytes(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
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

bool has_ssse3() {
    static const bool answer = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return answer;
}

inline void store_bgr8(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    if (has_ssse3())
        store_bgr8_ssse3(out, b, g, r);
    else
        store_bgr8_bytes(out, b, g, r);
}

inline __m128i clamped_bytes(__m128i lo, __m128i hi) {
    __m128i words = _mm_packs_epi32(lo, hi);
    return _mm_packus_epi16(words, words);
}

// Four pixel pairs at a time; returns the pairs done.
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
#endif

} // namespace

void yuy2_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const long row_bytes = long(width) * 3;
    const int pairs = width / 2;
    std::uint8_t* out_row = bottom_row + row_bytes * height;
    for (int row = 0; row < height; ++row) {
        out_row -= row_bytes;
        std::uint8_t* out = out_row;
        int p = 0;
#ifdef __SSE2__
        p = yuy2_row_sse2(out, source, pairs);
        source += 4 * p;
        out += 6 * p;
#endif
        for (; p < pairs; ++p, source += 4, out += 6) {
            std::uint32_t chroma = yuy2_u_table[source[1]] + yuy2_v_table[source[3]];
            put_yuy2_pixel(out, yuy2_luma_table[source[0]] + chroma);
            put_yuy2_pixel(out + 3, yuy2_luma_table[source[2]] + chroma);
        }
    }
}

namespace {

// One YV12 row from pixel `from` on, one chroma sample per two pixels; an odd last column
// reuses the last chroma sample.
void yv12_row_tail(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                   const std::uint8_t* v_row, int from, int width, int cw) {
    for (int j = from; j < width; j += 2, out += 6) {
        const int k = j / 2 < cw ? j / 2 : cw - 1;
        const int d = u_row[k] - 128, e = v_row[k] - 128;
        const int b = 516 * d, g = -100 * d - 208 * e, r = 409 * e;
        const int y0 = 298 * (luma[j] - 16);
        out[0] = yv12_clamp(y0 + b);
        out[1] = yv12_clamp(y0 + g);
        out[2] = yv12_clamp(y0 + r);
        if (j + 1 < width) {
            const int y1 = 298 * (luma[j + 1] - 16);
            out[3] = yv12_clamp(y1 + b);
            out[4] = yv12_clamp(y1 + g);
            out[5] = yv12_clamp(y1 + r);
        }
    }
}

#ifdef __SSE2__
// Eight pixels at a time with the same integer formula: the 32-bit sums come from pairwise
// multiply-adds, and the two saturating packs clamp (sum >> 8) to 0..255 exactly as the table
// does. Returns the first pixel left for the scalar tail.
int yv12_row_sse2(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                  const std::uint8_t* v_row, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y_bias = _mm_set1_epi16(16), c_bias = _mm_set1_epi16(128);
    const __m128i k_b = _mm_set1_epi32(298 | 516 << 16);
    const __m128i k_g = _mm_set1_epi32(298 | (-100 & 0xFFFF) << 16);
    const __m128i k_ge = _mm_set1_epi32(-208 & 0xFFFF);
    const __m128i k_r = _mm_set1_epi32(298 | 409 << 16);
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
        // Sums of y * first + second * other, for the low and high four pixels.
        auto sums = [&](__m128i second, __m128i factors, __m128i& lo, __m128i& hi) {
            lo = _mm_madd_epi16(_mm_unpacklo_epi16(y, second), factors);
            hi = _mm_madd_epi16(_mm_unpackhi_epi16(y, second), factors);
        };
        auto to_bytes = [](__m128i lo, __m128i hi) {
            __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8));
            return _mm_packus_epi16(words, words);
        };
        __m128i lo, hi;
        sums(d, k_b, lo, hi);
        __m128i b = to_bytes(lo, hi);
        sums(d, k_g, lo, hi);
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(e, zero), k_ge));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(e, zero), k_ge));
        __m128i g = to_bytes(lo, hi);
        sums(e, k_r, lo, hi);
        store_bgr8(out, b, g, to_bytes(lo, hi));
    }
    return j;
}
#endif

} // namespace

void yv12_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    if (width < 2 || height < 2) return;
    const int cw = width / 2, ch = height / 2;
    const std::uint8_t* v_plane = source + long(width) * height;
    const std::uint8_t* u_plane = v_plane + long(cw) * ch;
    for (int i = 0; i < height; ++i) {
        std::uint8_t* out = bottom_row + long(height - 1 - i) * width * 3;
        const std::uint8_t* luma = source + long(i) * width;
        const long crow = long(i / 2 < ch ? i / 2 : ch - 1) * cw;
        int done = 0;
#ifdef __SSE2__
        done = yv12_row_sse2(out, luma, u_plane + crow, v_plane + crow, width);
#endif
        yv12_row_tail(out + long(done) * 3, luma, u_plane + crow, v_plane + crow, done, width, cw);
    }
}

} // namespace kolbrin
