#include "video/pixel_rows_avx2.h"

#include "video/yuy2_terms.h"

#ifdef __SSE2__
#include <immintrin.h>

#include <array>

// All arithmetic runs on 16-bit lanes; every intermediate stays inside int16 (the term constants
// were chosen so), and packus_epi16 does the final clamp to 0..255.

#define KOLBRIN_AVX2 __attribute__((target("avx2")))
// A step of a row loop, inlined into both its calls: the loop's and the overlapping last one.
#define KOLBRIN_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

namespace kolbrin::avx2 {
namespace {

KOLBRIN_AVX2 inline __m256i load_halves(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Byte m of a 16-byte output chunk comes from channel c = (16 chunk + m) mod 3 and pixel i with
// 3 i + c = m (mod 16); 3 is invertible mod 16, so one shuffle per channel puts every byte in its
// place for all three chunks, and masks pick the channel per byte.
using byte_mask = std::array<std::int8_t, 32>;

// With `even_first`, each half holds its 16 pixels as the even ones and then the odd ones.
constexpr byte_mask spread_mask(int channel, bool even_first = false) {
    byte_mask m{};
    for (int i = 0; i < 32; ++i) {
        const int pixel = ((i % 16 - channel + 16) * 11) % 16;
        m[i] = std::int8_t(even_first ? pixel / 2 + (pixel % 2) * 8 : pixel);
    }
    return m;
}

// Chunk k takes channel c where (16 k + m) mod 3 == c, so chunk k + 1 takes channel c where
// chunk k takes channel c - 1: one mask per channel of chunk 0 serves all three chunks.
constexpr byte_mask select_mask(int channel) {
    byte_mask m{};
    for (int i = 0; i < 32; ++i)
        m[i] = std::int8_t((i % 16) % 3 == channel ? -1 : 0);
    return m;
}

alignas(32) constexpr byte_mask spread_masks[3] = {spread_mask(0), spread_mask(1), spread_mask(2)};
alignas(32) constexpr byte_mask even_first_spread_masks[3] = {spread_mask(0, true), spread_mask(1, true),
                                                              spread_mask(2, true)};
alignas(32) constexpr byte_mask select_masks[3] = {select_mask(0), select_mask(1), select_mask(2)};

// Constants go through an empty asm so that the compiler keeps them as they are: it would
// otherwise turn the multiplications into longer shift-and-add chains.
KOLBRIN_AVX2 inline __m256i opaque(__m256i v) {
    __asm__("" : "+x"(v));
    return v;
}

KOLBRIN_AVX2 inline __m256i load_mask(const byte_mask& m) {
    return opaque(_mm256_load_si256(reinterpret_cast<const __m256i*>(m.data())));
}

struct bgr_store {
    __m256i spread_b, spread_g, spread_r, select0, select1, select2;

    KOLBRIN_AVX2 explicit bgr_store(const byte_mask (&spread)[3] = spread_masks)
        : spread_b(load_mask(spread[0])), spread_g(load_mask(spread[1])), spread_r(load_mask(spread[2])),
          select0(load_mask(select_masks[0])), select1(load_mask(select_masks[1])),
          select2(load_mask(select_masks[2])) {}

    // The masks are disjoint: b, with the bytes of g and of r flipped in where they belong.
    KOLBRIN_AVX2 static __m256i pick(__m256i b, __m256i bg, __m256i green, __m256i br, __m256i red) {
        return _mm256_xor_si256(_mm256_xor_si256(b, _mm256_and_si256(bg, green)), _mm256_and_si256(br, red));
    }

    // 32 pixels, B G R each; each 128-bit half of the channel registers holds 16 consecutive
    // pixels, the low half first, in the order of the spread masks.
    KOLBRIN_AVX2 void operator()(std::uint8_t* out, __m256i b, __m256i g, __m256i r) const {
        b = _mm256_shuffle_epi8(b, spread_b);
        __m256i bg = _mm256_xor_si256(b, _mm256_shuffle_epi8(g, spread_g));
        __m256i br = _mm256_xor_si256(b, _mm256_shuffle_epi8(r, spread_r));
        __m256i c0 = pick(b, bg, select1, br, select2), c1 = pick(b, bg, select0, br, select1),
                c2 = pick(b, bg, select2, br, select0);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm256_castsi256_si128(c0));
        _mm_storeu_si128(o + 1, _mm256_castsi256_si128(c1));
        _mm_storeu_si128(o + 2, _mm256_castsi256_si128(c2));
        _mm_storeu_si128(o + 3, _mm256_extracti128_si256(c0, 1));
        _mm_storeu_si128(o + 4, _mm256_extracti128_si256(c1, 1));
        _mm_storeu_si128(o + 5, _mm256_extracti128_si256(c2, 1));
    }
};

KOLBRIN_AVX2 inline __m256i alternate(int even, int odd) {
    return _mm256_set1_epi32(
        int(std::uint32_t(std::uint16_t(even)) | std::uint32_t(std::uint16_t(odd)) << 16));
}

struct yuy2_kernel {
    __m256i low_byte, high_byte, luma_mul, luma_add;
    __m256i bu_rv_mul, bu_rv_add, bu_rv_shift; // blue of U on the U lanes, red of V on the V lanes
    __m256i gu_gv_mul, gu_gv_add;              // the two green terms
    __m256i even_words, odd_words, swap_words;

    KOLBRIN_AVX2 yuy2_kernel()
        : low_byte(_mm256_set1_epi16(0x00FF)), high_byte(_mm256_set1_epi16(std::int16_t(0xFF00))),
          luma_mul(opaque(_mm256_set1_epi16(yuy2_terms::luma.fraction))),
          luma_add(_mm256_set1_epi16(yuy2_terms::luma.add)),
          bu_rv_mul(alternate(yuy2_terms::blue_u.mul, yuy2_terms::red_v.mul)),
          bu_rv_add(alternate(yuy2_terms::blue_u.add, yuy2_terms::red_v.add)),
          bu_rv_shift(alternate(1 << (16 - yuy2_terms::blue_u.shift), 1 << (16 - yuy2_terms::red_v.shift))),
          gu_gv_mul(alternate(yuy2_terms::green_u.mul, yuy2_terms::green_v.mul)),
          gu_gv_add(alternate(yuy2_terms::green_u.add, yuy2_terms::green_v.add)),
          even_words(_mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                      5, 8, 9, 8, 9, 12, 13, 12, 13)),
          odd_words(_mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7,
                                     6, 7, 10, 11, 10, 11, 14, 15, 14, 15)),
          swap_words(_mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                                      4, 5, 10, 11, 8, 9, 14, 15, 12, 13)) {}

    // 16 pixels (8 pairs Y0 U Y1 V) into signed 16-bit B, G, R before the clamp.
    KOLBRIN_AVX2 void operator()(__m256i pixels, __m256i& b, __m256i& g, __m256i& r) const {
        __m256i y = _mm256_and_si256(pixels, low_byte);
        __m256i luma =
            _mm256_add_epi16(y, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(y, luma_mul), luma_add),
                                                  yuy2_terms::luma.shift));
        __m256i chroma = _mm256_and_si256(pixels, high_byte); // U or V times 256
        __m256i bu_rv = _mm256_mulhi_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(chroma, bu_rv_mul), bu_rv_add),
                                           bu_rv_shift);
        __m256i gu_gv = _mm256_srai_epi16(_mm256_sub_epi16(gu_gv_add, _mm256_mulhi_epu16(chroma, gu_gv_mul)),
                                          yuy2_terms::green_u.shift);
        b = _mm256_add_epi16(luma, _mm256_shuffle_epi8(bu_rv, even_words));
        r = _mm256_add_epi16(luma, _mm256_shuffle_epi8(bu_rv, odd_words));
        g = _mm256_add_epi16(luma, _mm256_add_epi16(gu_gv, _mm256_shuffle_epi8(gu_gv, swap_words)));
    }
};

static_assert(yuy2_terms::luma.whole == 1, "the luma term adds Y itself");
static_assert(yuy2_terms::green_u.shift == yuy2_terms::green_v.shift, "the green terms share one shift");
static_assert(!yuy2_terms::blue_u.negative && !yuy2_terms::red_v.negative && yuy2_terms::green_u.negative &&
                  yuy2_terms::green_v.negative,
              "the kernel adds the blue and red terms and subtracts the green ones");

// Pairs 0..15 of `source` into 32 pixels at `out`.
KOLBRIN_AVX2_STEP void yuy2_step(const yuy2_kernel& convert, const bgr_store& store, std::uint8_t* out,
                                 const std::uint8_t* source) {
    // Pixels 0..7 and 16..23 in one register, 8..15 and 24..31 in the other, so that the packs
    // below leave 16 consecutive pixels in each half.
    __m256i b0, g0, r0, b1, g1, r1;
    convert(load_halves(source, source + 32), b0, g0, r0);
    convert(load_halves(source + 16, source + 48), b1, g1, r1);
    store(out, _mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1), _mm256_packus_epi16(r0, r1));
}

} // namespace

KOLBRIN_AVX2 int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    if (pairs < 16) return 0;
    const yuy2_kernel convert;
    const bgr_store store;
    for (int p = 0; p + 16 <= pairs; p += 16)
        yuy2_step(convert, store, out + 6 * p, source + 4 * p);
    if (pairs % 16 != 0) yuy2_step(convert, store, out + 6 * (pairs - 16), source + 4 * (pairs - 16));
    return pairs;
}

namespace {

// YV12: each channel is floor(S / 256) clamped, S = 298 C + 516 D and so on, with C = Y - 16,
// D = U - 128 and E = V - 128. Its half, floor(S / 2), is P = 149 Y plus a term Q of the
// pixel's chroma sample, and floor(floor(S / 2) / 128) = floor(S / 256):
//   blue:  Q = 258 U - 35408                  (149 * -16 + 258 * -128)
//   green: Q = -50 U - 104 V + 17328
//   red:   Q = 204 V + floor(V / 2) - 28560   (floor(409 E / 2) = 204 E + floor(E / 2))
// P + Q is summed on unsigned 16-bit lanes with saturation, Q's positive part added and its
// negative part taken away (one of them is 0): the sum is exact from 0 to 65535, and beyond
// either end the channel clamps to 0 or 255 all the same. Even and odd pixels run in registers
// of their own, so that word k of both meets chroma sample k, and the chroma terms serve the
// two rows that share them.
struct yv12_chroma {
    __m256i b_add, b_sub, g_add, g_sub, r_add, r_sub;
};

// Q's positive and negative parts, from Q as a signed 16-bit value.
KOLBRIN_AVX2_STEP void split_term(__m256i q, __m256i& add, __m256i& sub) {
    add = _mm256_max_epi16(q, _mm256_setzero_si256());
    sub = _mm256_sub_epi16(add, q);
}

// The terms of chroma samples 0..15, for pixels 0..31.
KOLBRIN_AVX2_STEP yv12_chroma yv12_chroma_terms(const std::uint8_t* u_row, const std::uint8_t* v_row) {
    const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u_row)));
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v_row)));
    yv12_chroma c;
    // Blue's Q leaves the signed range; its half, 129 U - 17704, does not. The products below
    // wrap, but each sum ends inside the signed range, so it is exact.
    const __m256i half =
        _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(129)), _mm256_set1_epi16(-17704));
    c.b_add = _mm256_slli_epi16(_mm256_max_epi16(half, _mm256_setzero_si256()), 1);
    c.b_sub = _mm256_sub_epi16(c.b_add, _mm256_slli_epi16(half, 1));
    split_term(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(-50)),
                                                 _mm256_mullo_epi16(v, _mm256_set1_epi16(-104))),
                                _mm256_set1_epi16(17328)),
               c.g_add, c.g_sub);
    split_term(_mm256_add_epi16(
                   _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(204)), _mm256_srli_epi16(v, 1)),
                   _mm256_set1_epi16(-28560)),
               c.r_add, c.r_sub);
    return c;
}

KOLBRIN_AVX2_STEP __m256i yv12_channel(__m256i p, __m256i add, __m256i sub) {
    return _mm256_srli_epi16(_mm256_subs_epu16(_mm256_adds_epu16(p, add), sub), 7);
}

// Pixels 0..31 of a row into `out`. The packs leave each half's 16 pixels even ones first
// (pixel 2 k at byte k, 2 k + 1 at byte 8 + k), the order the store takes.
KOLBRIN_AVX2_STEP void yv12_step(const yv12_chroma& c, const bgr_store& store, std::uint8_t* out,
                                 const std::uint8_t* luma) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i factor = _mm256_set1_epi16(149);
    const __m256i even = _mm256_mullo_epi16(_mm256_and_si256(y, _mm256_set1_epi16(0x00FF)), factor);
    const __m256i odd = _mm256_mullo_epi16(_mm256_srli_epi16(y, 8), factor);
    store(out, _mm256_packus_epi16(yv12_channel(even, c.b_add, c.b_sub), yv12_channel(odd, c.b_add, c.b_sub)),
          _mm256_packus_epi16(yv12_channel(even, c.g_add, c.g_sub), yv12_channel(odd, c.g_add, c.g_sub)),
          _mm256_packus_epi16(yv12_channel(even, c.r_add, c.r_sub), yv12_channel(odd, c.r_add, c.r_sub)));
}

// Calls step(j) for every 32 pixels of a row of `even` pixels, the last step moved back to end
// at the row's end; returns the pixels done.
template <typename Step> KOLBRIN_AVX2_STEP int yv12_steps(int even, Step step) {
    if (even < 32) return 0;
    for (int j = 0; j + 32 <= even; j += 32)
        step(j);
    if (even % 32 != 0) step(even - 32);
    return even;
}

} // namespace

KOLBRIN_AVX2 int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                          const std::uint8_t* v_row, int width) {
    const bgr_store store(even_first_spread_masks);
    return yv12_steps(
        width & ~1, [&](int j) __attribute__((target("avx2"), always_inline)) {
            yv12_step(yv12_chroma_terms(u_row + j / 2, v_row + j / 2), store, out + 3 * j, luma + j);
        });
}

KOLBRIN_AVX2 int yv12_row_pair(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* luma0,
                               const std::uint8_t* luma1, const std::uint8_t* u_row,
                               const std::uint8_t* v_row, int width) {
    const bgr_store store(even_first_spread_masks);
    return yv12_steps(
        width & ~1, [&](int j) __attribute__((target("avx2"), always_inline)) {
            const yv12_chroma c = yv12_chroma_terms(u_row + j / 2, v_row + j / 2);
            yv12_step(c, store, out0 + 3 * j, luma0 + j);
            yv12_step(c, store, out1 + 3 * j, luma1 + j);
        });
}

} // namespace kolbrin::avx2

#endif
