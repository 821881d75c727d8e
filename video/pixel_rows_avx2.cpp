#include "video/pixel_rows_avx2.h"

#include "video/yuy2_terms.h"

#ifdef __SSE2__
#include <immintrin.h>

#include <array>

// All arithmetic runs on 16-bit lanes; every intermediate stays inside int16 (the term constants
// were chosen so), and packus_epi16 does the final clamp to 0..255.

#define KOLBRIN_AVX2 __attribute__((target("avx2")))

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

constexpr byte_mask spread_mask(int channel) {
    byte_mask m{};
    for (int i = 0; i < 32; ++i)
        m[i] = std::int8_t(((i % 16 - channel + 16) * 11) % 16);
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

    KOLBRIN_AVX2 bgr_store()
        : spread_b(load_mask(spread_masks[0])), spread_g(load_mask(spread_masks[1])),
          spread_r(load_mask(spread_masks[2])), select0(load_mask(select_masks[0])),
          select1(load_mask(select_masks[1])), select2(load_mask(select_masks[2])) {}

    // The masks are disjoint: b, with the bytes of g and of r flipped in where they belong.
    KOLBRIN_AVX2 static __m256i pick(__m256i b, __m256i bg, __m256i green, __m256i br, __m256i red) {
        return _mm256_xor_si256(_mm256_xor_si256(b, _mm256_and_si256(bg, green)), _mm256_and_si256(br, red));
    }

    // 32 pixels, B G R each; each 128-bit half of the channel registers holds 16 consecutive
    // pixels, the low half first.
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

} // namespace

KOLBRIN_AVX2 int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const yuy2_kernel convert;
    const bgr_store store;
    int p = 0;
    for (; p + 16 <= pairs; p += 16, source += 64, out += 96) {
        // Pixels 0..7 and 16..23 in one register, 8..15 and 24..31 in the other, so that the
        // packs below leave 16 consecutive pixels in each half.
        __m256i b0, g0, r0, b1, g1, r1;
        convert(load_halves(source, source + 32), b0, g0, r0);
        convert(load_halves(source + 16, source + 48), b1, g1, r1);
        store(out, _mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1), _mm256_packus_epi16(r0, r1));
    }
    return p;
}

namespace {

// YV12: B = (298 C + 516 D) >> 8 and so on, split at 256 so that the part under the shift fits
// 16 bits, with 409 = 512 - 103 and -208 = -256 + 48:
//   B = C + 2 D + ((42 C + 4 D) >> 8), G = C - E + ((42 C - 100 D + 48 E) >> 8),
//   R = C + 2 E + ((42 C - 103 E) >> 8).
// Exact, since the parts taken out are whole multiples of 256. With C = Y - 16, D = U - 128 and
// E = V - 128 each sum is a pairwise product of (Y, U) or (Y, V) bytes plus a constant.
struct yv12_kernel {
    __m256i b_out, b_in, g_out, g_in_u, g_in_v, r_out, r_in; // byte pairs of factors
    __m256i b_in_add, g_in_add, r_in_add, b_add, g_add, r_add;

    KOLBRIN_AVX2 static __m256i factors(int first, int second) {
        return _mm256_set1_epi16(std::int16_t(std::uint8_t(first) | std::uint8_t(second) << 8));
    }

    KOLBRIN_AVX2 yv12_kernel()
        : b_out(factors(1, 2)), b_in(factors(42, 4)), g_out(factors(1, -1)), g_in_u(factors(42, -100)),
          g_in_v(factors(0, 48)), r_out(factors(1, 2)), r_in(factors(42, -103)),
          b_in_add(_mm256_set1_epi16(42 * -16 + 4 * -128)),
          g_in_add(_mm256_set1_epi16(42 * -16 - 100 * -128 + 48 * -128)),
          r_in_add(_mm256_set1_epi16(42 * -16 - 103 * -128)), b_add(_mm256_set1_epi16(-16 + 2 * -128)),
          g_add(_mm256_set1_epi16(-16 + 128)), r_add(_mm256_set1_epi16(-16 + 2 * -128)) {}

    KOLBRIN_AVX2 static __m256i channel(__m256i outer, __m256i outer_add, __m256i inner, __m256i inner_add) {
        return _mm256_add_epi16(_mm256_add_epi16(outer, outer_add),
                                _mm256_srai_epi16(_mm256_add_epi16(inner, inner_add), 8));
    }

    // yu, yv: for each of 16 pixels its Y byte and then its U (or V) byte.
    KOLBRIN_AVX2 void operator()(__m256i yu, __m256i yv, __m256i& b, __m256i& g, __m256i& r) const {
        b = channel(_mm256_maddubs_epi16(yu, b_out), b_add, _mm256_maddubs_epi16(yu, b_in), b_in_add);
        g = channel(_mm256_maddubs_epi16(yv, g_out), g_add,
                    _mm256_add_epi16(_mm256_maddubs_epi16(yu, g_in_u), _mm256_maddubs_epi16(yv, g_in_v)),
                    g_in_add);
        r = channel(_mm256_maddubs_epi16(yv, r_out), r_add, _mm256_maddubs_epi16(yv, r_in), r_in_add);
    }
};

} // namespace

KOLBRIN_AVX2 int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                          const std::uint8_t* v_row, int width) {
    const yv12_kernel convert;
    const bgr_store store;
    // Each chroma byte twice, for 16 pixels in each half: chroma 0..7, then 8..15, from the
    // 16 chroma bytes loaded into both halves.
    const __m256i twice = _mm256_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
                                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    int j = 0;
    for (; j + 32 <= width; j += 32, out += 96) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + j));
        __m256i u =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u_row + j / 2)));
        __m256i v =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v_row + j / 2)));
        u = _mm256_shuffle_epi8(u, twice);
        v = _mm256_shuffle_epi8(v, twice);
        // The unpacks pair pixels 0..7 with 16..23 and 8..15 with 24..31; the packs undo that.
        __m256i b0, g0, r0, b1, g1, r1;
        convert(_mm256_unpacklo_epi8(y, u), _mm256_unpacklo_epi8(y, v), b0, g0, r0);
        convert(_mm256_unpackhi_epi8(y, u), _mm256_unpackhi_epi8(y, v), b1, g1, r1);
        store(out, _mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1), _mm256_packus_epi16(r0, r1));
    }
    return j;
}

} // namespace kolbrin::avx2

#endif
