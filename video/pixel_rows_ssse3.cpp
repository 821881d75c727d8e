/*
 * Converts rows of YUY2 pairs or YV12 pixels into packed 8-bit B, G, R bytes with SSSE3, 16 pixels
 * per loop step. Each row function builds its kernel and a bgr_store once. Per step the kernel
 * turns 8 pixels at a time into signed 16-bit B, G, R words, and two such results are packed with
 * unsigned saturation into 16 pixels per channel. bgr_store then interleaves them and writes 48
 * bytes. A row shorter than one step returns 0.
 */
#include "video/pixel_rows_ssse3.h"

#include "video/yuy2_terms.h"

#ifdef __SSE2__
#include <immintrin.h>

// The YUY2 arithmetic and the byte placement follow pixel_rows_avx2.cpp, which explains them;
// here one register holds 16 consecutive pixels and needs no lane reordering.

#define KOLBRIN_SSSE3 __attribute__((target("ssse3")))

namespace kolbrin::ssse3 {
namespace {

KOLBRIN_SSSE3 inline __m128i opaque(__m128i v) {
    __asm__("" : "+x"(v));
    return v;
}

KOLBRIN_SSSE3 inline __m128i bytes(const std::int8_t (&m)[16]) {
    return opaque(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}

struct bgr_store {
    __m128i spread_b, spread_g, spread_r, select0, select1, select2;

    KOLBRIN_SSSE3 static __m128i spread(int channel) {
        std::int8_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = std::int8_t(((i - channel + 16) * 11) % 16);
        return bytes(m);
    }

    KOLBRIN_SSSE3 static __m128i select(int channel) {
        std::int8_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = std::int8_t(i % 3 == channel ? -1 : 0);
        return bytes(m);
    }

    KOLBRIN_SSSE3 bgr_store()
        : spread_b(spread(0)), spread_g(spread(1)), spread_r(spread(2)), select0(select(0)),
          select1(select(1)), select2(select(2)) {}

    KOLBRIN_SSSE3 static __m128i pick(__m128i b, __m128i bg, __m128i green, __m128i br, __m128i red) {
        // Blends without a byte-blend instruction, using bg = b ^ g and br = b ^ r. A byte in the
        // green mask becomes b ^ b ^ g = g, one in the red mask becomes r, and any other stays b.
        // This works because the select masks are disjoint.
        return _mm_xor_si128(_mm_xor_si128(b, _mm_and_si128(bg, green)), _mm_and_si128(br, red));
    }

    // 16 consecutive pixels, B G R each.
    KOLBRIN_SSSE3 void operator()(std::uint8_t* out, __m128i b, __m128i g, __m128i r) const {
        b = _mm_shuffle_epi8(b, spread_b);
        __m128i bg = _mm_xor_si128(b, _mm_shuffle_epi8(g, spread_g));
        __m128i br = _mm_xor_si128(b, _mm_shuffle_epi8(r, spread_r));
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, pick(b, bg, select1, br, select2));
        _mm_storeu_si128(o + 1, pick(b, bg, select0, br, select1));
        _mm_storeu_si128(o + 2, pick(b, bg, select2, br, select0));
    }
};

KOLBRIN_SSSE3 inline __m128i alternate(int even, int odd) {
    return _mm_set1_epi32(int(std::uint32_t(std::uint16_t(even)) | std::uint32_t(std::uint16_t(odd)) << 16));
}

struct yuy2_kernel {
    __m128i low_byte, high_byte, luma_mul, luma_add;
    __m128i bu_rv_mul, bu_rv_add, bu_rv_shift, gu_gv_mul, gu_gv_add;
    __m128i even_words, odd_words, swap_words;

    KOLBRIN_SSSE3 yuy2_kernel()
        : low_byte(_mm_set1_epi16(0x00FF)), high_byte(_mm_set1_epi16(std::int16_t(0xFF00))),
          luma_mul(opaque(_mm_set1_epi16(yuy2_terms::luma.fraction))),
          luma_add(_mm_set1_epi16(yuy2_terms::luma.add)),
          bu_rv_mul(alternate(yuy2_terms::blue_u.mul, yuy2_terms::red_v.mul)),
          bu_rv_add(alternate(yuy2_terms::blue_u.add, yuy2_terms::red_v.add)),
          bu_rv_shift(alternate(1 << (16 - yuy2_terms::blue_u.shift), 1 << (16 - yuy2_terms::red_v.shift))),
          gu_gv_mul(alternate(yuy2_terms::green_u.mul, yuy2_terms::green_v.mul)),
          gu_gv_add(alternate(yuy2_terms::green_u.add, yuy2_terms::green_v.add)),
          even_words(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13)),
          odd_words(_mm_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15)),
          swap_words(_mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13)) {}

    // 8 pixels (4 pairs Y0 U Y1 V) into signed 16-bit B, G, R before the clamp.
    KOLBRIN_SSSE3 void operator()(__m128i pixels, __m128i& b, __m128i& g, __m128i& r) const {
        // Each word's low byte is one pixel's Y. The high byte, kept as chroma = value * 256, is U
        // in even words and V in odd ones.
        __m128i y = _mm_and_si128(pixels, low_byte);
        __m128i luma = _mm_add_epi16(
            y, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(y, luma_mul), luma_add), yuy2_terms::luma.shift));
        __m128i chroma = _mm_and_si128(pixels, high_byte);
        // mulhi_epu16 yields chroma * mul >> 8. The signed high half of a product with 1 << (16 -
        // shift) is an arithmetic shift by shift in each word, so blue and red words can use
        // different shifts.
        __m128i bu_rv =
            _mm_mulhi_epi16(_mm_add_epi16(_mm_mulhi_epu16(chroma, bu_rv_mul), bu_rv_add), bu_rv_shift);
        __m128i gu_gv = _mm_srai_epi16(_mm_sub_epi16(gu_gv_add, _mm_mulhi_epu16(chroma, gu_gv_mul)),
                                       yuy2_terms::green_u.shift);
        // even_words and odd_words copy a pair's blue or red term into both of its words. Adding
        // gu_gv to its word-swapped copy gives both words the U plus V green term.
        b = _mm_add_epi16(luma, _mm_shuffle_epi8(bu_rv, even_words));
        r = _mm_add_epi16(luma, _mm_shuffle_epi8(bu_rv, odd_words));
        g = _mm_add_epi16(luma, _mm_add_epi16(gu_gv, _mm_shuffle_epi8(gu_gv, swap_words)));
    }
};

static_assert(yuy2_terms::luma.whole == 1 && yuy2_terms::green_u.shift == yuy2_terms::green_v.shift &&
              !yuy2_terms::blue_u.negative && !yuy2_terms::red_v.negative && yuy2_terms::green_u.negative &&
              yuy2_terms::green_v.negative);

// YV12: B = (298 C + 516 D) >> 8 and so on, split at 256 so that the part under the shift fits
// 16 bits, with 409 = 512 - 103 and -208 = -256 + 48:
//   B = C + 2 D + ((42 C + 4 D) >> 8), G = C - E + ((42 C - 100 D + 48 E) >> 8),
//   R = C + 2 E + ((42 C - 103 E) >> 8).
// Exact, since the parts taken out are whole multiples of 256. With C = Y - 16, D = U - 128 and
// E = V - 128 each sum is a pairwise product of (Y, U) or (Y, V) bytes plus a constant.
struct yv12_kernel {
    __m128i b_out, b_in, g_out, g_in_u, g_in_v, r_out, r_in;
    __m128i b_in_add, g_in_add, r_in_add, b_add, g_add, r_add;

    // The Y factor goes in the low byte and the chroma factor in the high, matching the (Y,
    // chroma) pairs given to maddubs, which multiplies unsigned data bytes by signed factor bytes.
    KOLBRIN_SSSE3 static __m128i factors(int first, int second) {
        return _mm_set1_epi16(std::int16_t(std::uint8_t(first) | std::uint8_t(second) << 8));
    }

    KOLBRIN_SSSE3 yv12_kernel()
        : b_out(factors(1, 2)), b_in(factors(42, 4)), g_out(factors(1, -1)), g_in_u(factors(42, -100)),
          g_in_v(factors(0, 48)), r_out(factors(1, 2)), r_in(factors(42, -103)),
          b_in_add(_mm_set1_epi16(42 * -16 + 4 * -128)),
          g_in_add(_mm_set1_epi16(42 * -16 - 100 * -128 + 48 * -128)),
          r_in_add(_mm_set1_epi16(42 * -16 - 103 * -128)), b_add(_mm_set1_epi16(-16 + 2 * -128)),
          g_add(_mm_set1_epi16(-16 + 128)), r_add(_mm_set1_epi16(-16 + 2 * -128)) {}

    // Worked for B with Y = 235 and U = 128: outer is 235 + 2 * 128 - 272 = 219 and inner is 42 *
    // 235 + 4 * 128 - 1184 = 9198. Shifting inner gives 35, so B = 254 before packing.
    KOLBRIN_SSSE3 static __m128i channel(__m128i outer, __m128i outer_add, __m128i inner, __m128i inner_add) {
        return _mm_add_epi16(_mm_add_epi16(outer, outer_add),
                             _mm_srai_epi16(_mm_add_epi16(inner, inner_add), 8));
    }

    KOLBRIN_SSSE3 void operator()(__m128i yu, __m128i yv, __m128i& b, __m128i& g, __m128i& r) const {
        b = channel(_mm_maddubs_epi16(yu, b_out), b_add, _mm_maddubs_epi16(yu, b_in), b_in_add);
        // The factor 0 on Y in g_in_v keeps 42 C from being counted twice in G's inner sum.
        g = channel(_mm_maddubs_epi16(yv, g_out), g_add,
                    _mm_add_epi16(_mm_maddubs_epi16(yu, g_in_u), _mm_maddubs_epi16(yv, g_in_v)), g_in_add);
        r = channel(_mm_maddubs_epi16(yv, r_out), r_add, _mm_maddubs_epi16(yv, r_in), r_in_add);
    }
};

} // namespace

KOLBRIN_SSSE3 int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const yuy2_kernel convert;
    const bgr_store store;
    int p = 0;
    for (; p + 8 <= pairs; p += 8, source += 32, out += 48) {
        __m128i b0, g0, r0, b1, g1, r1;
        convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), b0, g0, r0);
        convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16)), b1, g1, r1);
        store(out, _mm_packus_epi16(b0, b1), _mm_packus_epi16(g0, g1), _mm_packus_epi16(r0, r1));
    }
    return p;
}

KOLBRIN_SSSE3 int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                           const std::uint8_t* v_row, int width) {
    const yv12_kernel convert;
    const bgr_store store;
    const __m128i twice = _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    int j = 0;
    for (; j + 16 <= width; j += 16, out += 48) {
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + j));
        // loadl_epi64 reads the 8 chroma bytes of these 16 pixels, and twice repeats each one so
        // that byte k carries the chroma of pixel j + k.
        __m128i u = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u_row + j / 2)), twice);
        __m128i v = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v_row + j / 2)), twice);
        __m128i b0, g0, r0, b1, g1, r1;
        // unpacklo gives the (Y, chroma) pairs of pixels j to j + 7 and unpackhi those of j + 8 to
        // j + 15, the order packus_epi16 keeps.
        convert(_mm_unpacklo_epi8(y, u), _mm_unpacklo_epi8(y, v), b0, g0, r0);
        convert(_mm_unpackhi_epi8(y, u), _mm_unpackhi_epi8(y, v), b1, g1, r1);
        store(out, _mm_packus_epi16(b0, b1), _mm_packus_epi16(g0, g1), _mm_packus_epi16(r0, r1));
    }
    return j;
}

} // namespace kolbrin::ssse3

#endif
