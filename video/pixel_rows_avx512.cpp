/*
 * Converts rows of YUY2 pairs or YV12 pixels into packed 8-bit B, G, R bytes, 64 pixels per loop
 * step, using AVX-512 F and BW. Each row function builds its kernel and a bgr_store once. Per step
 * it arranges the source so every 128-bit lane holds 8 pixels, and the kernel computes signed
 * 16-bit B, G and R words. Two such results are packed with unsigned saturation into 16
 * consecutive pixels per lane, and bgr_store interleaves them into 192 bytes. A partial last step
 * is not run.
 */
#include "video/pixel_rows_avx512.h"

#include "video/yuy2_terms.h"

#ifdef __SSE2__
#include <immintrin.h>

// The lane layout and the YUY2 arithmetic follow pixel_rows_avx2.cpp, the YV12 arithmetic
// pixel_rows_ssse3.cpp, which explain them; here each register holds four 128-bit lanes of 16
// pixels.

#define KOLBRIN_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace kolbrin::avx512 {
namespace {

// The empty asm claims to modify v in its register, so the compiler can no longer treat the value
// as a known constant and keeps it as computed.
KOLBRIN_AVX512 inline __m512i opaque(__m512i v) {
    __asm__("" : "+v"(v));
    return v;
}

// The zero-masking forms of broadcast, extract and permute: the plain ones start from an
// undefined register, which GCC 12 reports as uninitialised.
KOLBRIN_AVX512 inline __m512i every_lane(__m128i v) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, v);
}

// Bytes m of each lane whose m mod 3 is `channel`.
constexpr std::uint64_t select_bits(int channel) {
    // Blend mask over the 64 bytes of a register, with the position restarting at each 16-byte
    // lane; channel 1 sets bits 1, 4, 7, 10 and 13 of every lane.
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        if ((i % 16) % 3 == channel) bits |= std::uint64_t(1) << i;
    return bits;
}

struct bgr_store {
    __m512i spread_b, spread_g, spread_r;

    KOLBRIN_AVX512 static __m128i spread(int channel) {
        // Output byte n of a 16-pixel group holds pixel (n - channel) / 3, and since 3 * 11 = 33
        // is 1 modulo 16 that pixel is (n - channel) * 11 mod 16. The group's three 16-byte blocks
        // start at multiples of 16, so one table serves all of them; for channel 1, byte 4 takes
        // pixel 3 * 11 mod 16 = 1. The +16 keeps the operand of % non-negative.
        alignas(16) std::int8_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = std::int8_t(((i - channel + 16) * 11) % 16);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }

    KOLBRIN_AVX512 bgr_store()
        : spread_b(every_lane(spread(0))), spread_g(every_lane(spread(1))), spread_r(every_lane(spread(2))) {}

    KOLBRIN_AVX512 static __m512i pick(__m512i b, __m512i g, __m512i r, std::uint64_t green,
                                       std::uint64_t red) {
        return _mm512_mask_blend_epi8(red, _mm512_mask_blend_epi8(green, b, g), r);
    }

    // 64 pixels, B G R each; each 128-bit lane of the channel registers holds 16 consecutive
    // pixels, the lowest lane first.
    KOLBRIN_AVX512 void operator()(std::uint8_t* out, __m512i b, __m512i g, __m512i r) const {
        b = _mm512_shuffle_epi8(b, spread_b);
        g = _mm512_shuffle_epi8(g, spread_g);
        r = _mm512_shuffle_epi8(r, spread_r);
        // In block q of a group, byte i has channel (i + q) mod 3. Block 1 therefore takes green
        // where i mod 3 is 0 and red where it is 1, and block 2 takes green at 2 and red at 0.
        const __m512i c0 = pick(b, g, r, select_bits(1), select_bits(2));
        const __m512i c1 = pick(b, g, r, select_bits(0), select_bits(1));
        const __m512i c2 = pick(b, g, r, select_bits(2), select_bits(0));
        auto* o = reinterpret_cast<__m128i*>(out);
        // Lane L of c0, c1 and c2 together forms the 48 bytes of pixels 16L to 16L + 15. The
        // stores therefore go lane by lane, taking the three registers in turn.
        _mm_storeu_si128(o, _mm512_maskz_extracti32x4_epi32(0xF, c0, 0));
        _mm_storeu_si128(o + 1, _mm512_maskz_extracti32x4_epi32(0xF, c1, 0));
        _mm_storeu_si128(o + 2, _mm512_maskz_extracti32x4_epi32(0xF, c2, 0));
        _mm_storeu_si128(o + 3, _mm512_maskz_extracti32x4_epi32(0xF, c0, 1));
        _mm_storeu_si128(o + 4, _mm512_maskz_extracti32x4_epi32(0xF, c1, 1));
        _mm_storeu_si128(o + 5, _mm512_maskz_extracti32x4_epi32(0xF, c2, 1));
        _mm_storeu_si128(o + 6, _mm512_maskz_extracti32x4_epi32(0xF, c0, 2));
        _mm_storeu_si128(o + 7, _mm512_maskz_extracti32x4_epi32(0xF, c1, 2));
        _mm_storeu_si128(o + 8, _mm512_maskz_extracti32x4_epi32(0xF, c2, 2));
        _mm_storeu_si128(o + 9, _mm512_maskz_extracti32x4_epi32(0xF, c0, 3));
        _mm_storeu_si128(o + 10, _mm512_maskz_extracti32x4_epi32(0xF, c1, 3));
        _mm_storeu_si128(o + 11, _mm512_maskz_extracti32x4_epi32(0xF, c2, 3));
    }
};

// A YUY2 pair read as 16-bit words is Y0 | U << 8 then Y1 | V << 8, so even words carry U and odd
// words V. This puts a U-term constant in each even word and a V-term constant in each odd word.
KOLBRIN_AVX512 inline __m512i alternate(int even, int odd) {
    return _mm512_set1_epi32(
        int(std::uint32_t(std::uint16_t(even)) | std::uint32_t(std::uint16_t(odd)) << 16));
}

struct yuy2_kernel {
    __m512i low_byte, high_byte, luma_mul, luma_add;
    __m512i bu_rv_mul, bu_rv_add, bu_rv_shift, gu_gv_mul, gu_gv_add;
    __m512i even_words, odd_words, swap_words;

    KOLBRIN_AVX512 yuy2_kernel()
        : low_byte(_mm512_set1_epi16(0x00FF)), high_byte(_mm512_set1_epi16(std::int16_t(0xFF00))),
          luma_mul(opaque(_mm512_set1_epi16(yuy2_terms::luma.fraction))),
          luma_add(_mm512_set1_epi16(yuy2_terms::luma.add)),
          bu_rv_mul(alternate(yuy2_terms::blue_u.mul, yuy2_terms::red_v.mul)),
          bu_rv_add(alternate(yuy2_terms::blue_u.add, yuy2_terms::red_v.add)),
          bu_rv_shift(alternate(1 << (16 - yuy2_terms::blue_u.shift), 1 << (16 - yuy2_terms::red_v.shift))),
          gu_gv_mul(alternate(yuy2_terms::green_u.mul, yuy2_terms::green_v.mul)),
          gu_gv_add(alternate(yuy2_terms::green_u.add, yuy2_terms::green_v.add)),
          even_words(every_lane(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13))),
          odd_words(every_lane(_mm_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15))),
          swap_words(every_lane(_mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13))) {}

    KOLBRIN_AVX512 void operator()(__m512i pixels, __m512i& b, __m512i& g, __m512i& r) const {
        __m512i y = _mm512_and_si512(pixels, low_byte);
        __m512i luma =
            _mm512_add_epi16(y, _mm512_srai_epi16(_mm512_add_epi16(_mm512_mullo_epi16(y, luma_mul), luma_add),
                                                  yuy2_terms::luma.shift));
        __m512i chroma = _mm512_and_si512(pixels, high_byte);
        // chroma holds U or V times 256, so mulhi_epu16 yields chroma * mul >> 8. Keeping the
        // signed high half of a product with 1 << (16 - shift) is an arithmetic right shift by
        // shift in each word. This lets blue (even words) and red (odd words) use different shifts
        // in one instruction.
        __m512i bu_rv = _mm512_mulhi_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(chroma, bu_rv_mul), bu_rv_add),
                                           bu_rv_shift);
        __m512i gu_gv = _mm512_srai_epi16(_mm512_sub_epi16(gu_gv_add, _mm512_mulhi_epu16(chroma, gu_gv_mul)),
                                          yuy2_terms::green_u.shift);
        // Both pixels of a pair share U and V. even_words copies each pair's blue term into both
        // of its words, and odd_words does the same with the red term. Adding gu_gv to its
        // word-swapped copy gives each word the sum of the U and V green terms.
        b = _mm512_add_epi16(luma, _mm512_shuffle_epi8(bu_rv, even_words));
        r = _mm512_add_epi16(luma, _mm512_shuffle_epi8(bu_rv, odd_words));
        g = _mm512_add_epi16(luma, _mm512_add_epi16(gu_gv, _mm512_shuffle_epi8(gu_gv, swap_words)));
    }
};

static_assert(yuy2_terms::luma.whole == 1 && yuy2_terms::green_u.shift == yuy2_terms::green_v.shift &&
              !yuy2_terms::blue_u.negative && !yuy2_terms::red_v.negative && yuy2_terms::green_u.negative &&
              yuy2_terms::green_v.negative);

struct yv12_kernel {
    __m512i b_out, b_in, g_out, g_in_u, g_in_v, r_out, r_in;
    __m512i b_in_add, g_in_add, r_in_add, b_add, g_add, r_add;

    // The Y factor goes in the low byte and the chroma factor in the high byte, matching the (Y,
    // chroma) byte pairs. maddubs multiplies them as unsigned data by signed factors, so -100 and
    // -103 are valid.
    KOLBRIN_AVX512 static __m512i factors(int first, int second) {
        return _mm512_set1_epi16(std::int16_t(std::uint8_t(first) | std::uint8_t(second) << 8));
    }

    KOLBRIN_AVX512 yv12_kernel()
        : b_out(factors(1, 2)), b_in(factors(42, 4)), g_out(factors(1, -1)), g_in_u(factors(42, -100)),
          g_in_v(factors(0, 48)), r_out(factors(1, 2)), r_in(factors(42, -103)),
          b_in_add(_mm512_set1_epi16(42 * -16 + 4 * -128)),
          g_in_add(_mm512_set1_epi16(42 * -16 - 100 * -128 + 48 * -128)),
          r_in_add(_mm512_set1_epi16(42 * -16 - 103 * -128)), b_add(_mm512_set1_epi16(-16 + 2 * -128)),
          g_add(_mm512_set1_epi16(-16 + 128)), r_add(_mm512_set1_epi16(-16 + 2 * -128)) {}

    KOLBRIN_AVX512 static __m512i channel(__m512i outer, __m512i outer_add, __m512i inner,
                                          __m512i inner_add) {
        return _mm512_add_epi16(_mm512_add_epi16(outer, outer_add),
                                _mm512_srai_epi16(_mm512_add_epi16(inner, inner_add), 8));
    }

    KOLBRIN_AVX512 void operator()(__m512i yu, __m512i yv, __m512i& b, __m512i& g, __m512i& r) const {
        b = channel(_mm512_maddubs_epi16(yu, b_out), b_add, _mm512_maddubs_epi16(yu, b_in), b_in_add);
        g = channel(_mm512_maddubs_epi16(yv, g_out), g_add,
                    _mm512_add_epi16(_mm512_maddubs_epi16(yu, g_in_u), _mm512_maddubs_epi16(yv, g_in_v)),
                    g_in_add);
        r = channel(_mm512_maddubs_epi16(yv, r_out), r_add, _mm512_maddubs_epi16(yv, r_in), r_in_add);
    }
};

} // namespace

KOLBRIN_AVX512 int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs) {
    const yuy2_kernel convert;
    const bgr_store store;
    // Lanes of pixels 0..7, 16..23, 32..39, 48..55 in one register and the lanes between them in
    // the other, so that the packs leave 16 consecutive pixels in each lane.
    const __m512i first = _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13);
    const __m512i second = _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15);
    int p = 0;
    for (; p + 32 <= pairs; p += 32, source += 128, out += 192) {
        const __m512i s0 = _mm512_loadu_si512(source), s1 = _mm512_loadu_si512(source + 64);
        __m512i b0, g0, r0, b1, g1, r1;
        convert(_mm512_permutex2var_epi64(s0, first, s1), b0, g0, r0);
        convert(_mm512_permutex2var_epi64(s0, second, s1), b1, g1, r1);
        // packus_epi16 works per 128-bit lane, taking 8 clamped bytes from the first register's
        // lane and then 8 from the second's. Lane L thus gets pixels 16L to 16L + 7 followed by
        // 16L + 8 to 16L + 15.
        store(out, _mm512_packus_epi16(b0, b1), _mm512_packus_epi16(g0, g1), _mm512_packus_epi16(r0, r1));
    }
    return p;
}

KOLBRIN_AVX512 int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                            const std::uint8_t* v_row, int width) {
    const yv12_kernel convert;
    const bgr_store store;
    // The 32 chroma bytes serve 64 pixels. The permute copies 64-bit element L into both halves of
    // lane L, and twice doubles each of the lane's low 8 bytes, so lane L holds the chroma of
    // pixels 16L to 16L + 15.
    const __m512i spread_chroma = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i twice = every_lane(_mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
    int j = 0;
    for (; j + 64 <= width; j += 64, out += 192) {
        const __m512i y = _mm512_loadu_si512(luma + j);
        const __m512i u = _mm512_shuffle_epi8(
            _mm512_maskz_permutexvar_epi64(
                0xFF, spread_chroma,
                _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u_row + j / 2)))),
            twice);
        const __m512i v = _mm512_shuffle_epi8(
            _mm512_maskz_permutexvar_epi64(
                0xFF, spread_chroma,
                _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v_row + j / 2)))),
            twice);
        __m512i b0, g0, r0, b1, g1, r1;
        // Unpacking works per lane, so lo gets the (Y, chroma) pairs of each lane's first 8 pixels
        // and hi those of its last 8, the order the packs expect.
        convert(_mm512_unpacklo_epi8(y, u), _mm512_unpacklo_epi8(y, v), b0, g0, r0);
        convert(_mm512_unpackhi_epi8(y, u), _mm512_unpackhi_epi8(y, v), b1, g1, r1);
        store(out, _mm512_packus_epi16(b0, b1), _mm512_packus_epi16(g0, g1), _mm512_packus_epi16(r0, r1));
    }
    return j;
}

} // namespace kolbrin::avx512

#endif
