#include "platform/dshow/pixel_convert.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace tvx::dshow {

namespace {

// yuv_pixel's terms, looked up instead of multiplied: the sums and shifts stay the same, so every
// pixel comes out as yuv_pixel gives it.
struct Terms {
    std::array<int32_t, 256> luma;    // 298 (Y - 16) + 128, the rounding term folded in
    std::array<int32_t, 256> u_blue;  // 516 (U - 128)
    std::array<int32_t, 256> u_green; // -100 (U - 128)
    std::array<int32_t, 256> v_green; // -208 (V - 128)
    std::array<int32_t, 256> v_red;   // 409 (V - 128)
    std::array<BYTE, 1024> clamp;     // index (sum >> 8) + clamp_offset
};
constexpr int clamp_offset = 320; // the sums >> 8 stay within -277..534

constexpr Terms make_terms() {
    Terms t{};
    for (int i = 0; i < 256; ++i) {
        t.luma[i] = 298 * (i - 16) + 128;
        t.u_blue[i] = 516 * (i - 128);
        t.u_green[i] = -100 * (i - 128);
        t.v_green[i] = -208 * (i - 128);
        t.v_red[i] = 409 * (i - 128);
    }
    for (int i = 0; i < 1024; ++i) {
        int x = i - clamp_offset;
        t.clamp[i] = BYTE(x < 0 ? 0 : x > 255 ? 255 : x);
    }
    return t;
}
constexpr Terms terms = make_terms();

// Writes pixels of one chroma sample: B, G, R (and a zero fourth byte for 32 bits).
template <int Bpp> struct Chroma {
    int32_t blue, green, red;
    Chroma(int u, int v)
        : blue(terms.u_blue[u]), green(terms.u_green[u] + terms.v_green[v]), red(terms.v_red[v]) {}
    void put(int y, BYTE* p) const {
        const int32_t c = terms.luma[y];
        p[0] = terms.clamp[((c + blue) >> 8) + clamp_offset];
        p[1] = terms.clamp[((c + green) >> 8) + clamp_offset];
        p[2] = terms.clamp[((c + red) >> 8) + clamp_offset];
        if constexpr (Bpp == 4) p[3] = 0;
    }
};

// Pixels into BGRX with yuv_pixel's integer sums: each product pair is one 16-bit multiply-add into
// 32 bits, so nothing is rounded differently. Four pixels' Y (0..255), U - 128 and V - 128, one
// pixel to a 32-bit lane.
struct FourPixels {
    __m128i y, u, v;
};

// B, G, R of four pixels, before clamping.
inline void four_sums(const FourPixels& f, __m128i& b, __m128i& g, __m128i& r) {
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128i offset = _mm_set1_epi32(298 * -16 + 128);
    // (Y, U - 128) and (Y, V - 128) as the 16-bit halves of each lane.
    const __m128i yu = _mm_or_si128(f.y, _mm_slli_epi32(f.u, 16));
    const __m128i yv = _mm_or_si128(f.y, _mm_slli_epi32(f.v, 16));
    const __m128i gv = _mm_madd_epi16(_mm_and_si128(f.v, low16), _mm_set1_epi32(-208 & 0xFFFF));
    b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu, _mm_set1_epi32((516 << 16) | 298)), offset), 8);
    g = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu, _mm_set1_epi32((-100 << 16) | 298)), gv), offset), 8);
    r = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yv, _mm_set1_epi32((409 << 16) | 298)), offset), 8);
}

inline void eight_to_bgrx(const FourPixels& first, const FourPixels& second, BYTE* p) {
    __m128i b0, g0, r0, b1, g1, r1;
    four_sums(first, b0, g0, r0);
    four_sums(second, b1, g1, r1);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    auto clamp = [&](__m128i a, __m128i b) {
        return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), zero), top);
    };
    const __m128i bg = _mm_or_si128(clamp(b0, b1), _mm_slli_epi16(clamp(g0, g1), 8));
    const __m128i red = clamp(r0, r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(bg, red));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi16(bg, red));
}

// Four YUY2 pixels from eight bytes Y0 U Y1 V Y2 U Y3 V, widened to 16-bit words.
inline FourPixels yuy2_four(__m128i words) {
    const __m128i chroma = _mm_sub_epi32(_mm_srli_epi32(words, 16), _mm_set1_epi32(128)); // U0 V0 U1 V1
    return {_mm_and_si128(words, _mm_set1_epi32(0xFFFF)), _mm_shuffle_epi32(chroma, _MM_SHUFFLE(2, 2, 0, 0)),
            _mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 1, 1))};
}

// Eight YUY2 pixels (16 bytes) into eight BGRX pixels (32 bytes).
inline void yuy2_eight_to_bgrx(const BYTE* q, BYTE* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    eight_to_bgrx(yuy2_four(_mm_unpacklo_epi8(in, zero)), yuy2_four(_mm_unpackhi_epi8(in, zero)), p);
}

// Eight YV12 pixels (8 luma bytes, 4 bytes of each chroma plane) into eight BGRX pixels.
inline void yv12_eight_to_bgrx(const BYTE* luma, const BYTE* u, const BYTE* v, BYTE* p) {
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(128);
    // Each chroma byte twice, as 16-bit words: c0 c0 c1 c1 c2 c2 c3 c3.
    auto doubled = [&](const BYTE* q) {
        int32_t bytes;
        std::memcpy(&bytes, q, 4);
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
        return _mm_unpacklo_epi16(c16, c16);
    };
    const __m128i y16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), zero);
    const __m128i u16 = doubled(u), v16 = doubled(v);
    const FourPixels first{_mm_unpacklo_epi16(y16, zero), _mm_sub_epi32(_mm_unpacklo_epi16(u16, zero), bias),
                           _mm_sub_epi32(_mm_unpacklo_epi16(v16, zero), bias)};
    const FourPixels second{_mm_unpackhi_epi16(y16, zero), _mm_sub_epi32(_mm_unpackhi_epi16(u16, zero), bias),
                            _mm_sub_epi32(_mm_unpackhi_epi16(v16, zero), bias)};
    eight_to_bgrx(first, second, p);
}

// The frame's rows top-down into dst, whose first row is at dst and rows stride bytes apart
// (negative for a bottom-up frame).
template <int Bpp> void convert(const VideoShape& in, const BYTE* src, BYTE* dst, std::ptrdiff_t stride) {
    const long w = in.width, h = in.height;
    if (in.subtype == MEDIASUBTYPE_YUY2) {
        for (long y = 0; y < h; ++y, dst += stride) {
            const BYTE* q = src + y * w * 2;
            BYTE* p = dst;
            long x = 0;
            if constexpr (Bpp == 4)
                for (; x + 8 <= w; x += 8, q += 16, p += 32)
                    yuy2_eight_to_bgrx(q, p);
            for (; x + 1 < w; x += 2, q += 4, p += 2 * Bpp) {
                const Chroma<Bpp> c(q[1], q[3]);
                c.put(q[0], p);
                c.put(q[2], p + Bpp);
            }
        }
        return;
    }
    const BYTE* vplane = src + w * h;
    const BYTE* uplane = vplane + (w / 2) * (h / 2);
    for (long y = 0; y < h; ++y, dst += stride) {
        const BYTE* luma = src + y * w;
        const BYTE* u = uplane + (y / 2) * (w / 2);
        const BYTE* v = vplane + (y / 2) * (w / 2);
        BYTE* p = dst;
        long x = 0;
        if constexpr (Bpp == 4)
            for (; x + 8 <= w; x += 8, p += 32)
                yv12_eight_to_bgrx(luma + x, u + x / 2, v + x / 2, p);
        for (; x + 1 < w; x += 2, p += 2 * Bpp) { // YV12 frames have even sizes
            const Chroma<Bpp> c(u[x / 2], v[x / 2]);
            c.put(luma[x], p);
            c.put(luma[x + 1], p + Bpp);
        }
    }
}

} // namespace

void yuv_to_rgb(const VideoShape& in, const BYTE* src, BYTE* dst, int bits) {
    if (in.width <= 0 || in.height <= 0) return;
    const std::ptrdiff_t stride = std::ptrdiff_t(in.width) * (bits / 8);
    BYTE* bottom_row = dst + (in.height - 1) * stride;
    if (bits == 32)
        convert<4>(in, src, bottom_row, -stride);
    else
        convert<3>(in, src, bottom_row, -stride);
}

void to_bgrx_top_down(const VideoShape& in, const BYTE* src, BYTE* dst, int stride) {
    long w = in.width, h = in.height;
    if (in.subtype == MEDIASUBTYPE_RGB32 || in.subtype == MEDIASUBTYPE_RGB24) {
        int bpp = in.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
        for (long y = 0; y < h; ++y) {
            const BYTE* row = src + (h - 1 - y) * w * bpp;
            BYTE* out = dst + y * stride;
            if (bpp == 4) {
                std::memcpy(out, row, w * 4);
                continue;
            }
            for (long x = 0; x < w; ++x) {
                out[x * 4] = row[x * 3];
                out[x * 4 + 1] = row[x * 3 + 1];
                out[x * 4 + 2] = row[x * 3 + 2];
                out[x * 4 + 3] = 0;
            }
        }
        return;
    }
    if (w > 0 && h > 0) convert<4>(in, src, dst, stride);
}

} // namespace tvx::dshow
