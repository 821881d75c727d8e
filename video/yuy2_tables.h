#pragma once
// Constant tables of the YUY2 to 24-bit converter. Each entry of the luma, U and V tables packs
// three fields into one uint32: red in bits 20 and up, green in bits 10..19, blue in bits 0..9.
// The three entries of a pixel are summed, a bias is taken off each field and the field is
// clamped to 0..255 through yuy2_clamp_table. Terms are rounded one by one, halves upwards:
//   luma[Y] = k in all three fields, k = round(1.164 (Y - 16)) + 20
//   u[U]    = green round(-0.391 (U - 128)) + 56, blue round(2.018 (U - 128)) + 288
//   v[V]    = red round(1.596 (V - 128)) + 224, green round(-0.813 (V - 128)) + 128

#include <array>
#include <cstdint>

namespace kolbrin {

namespace yuy2_detail {

// floor(milli * x / 1000 + 0.5), computed in integers so exact halves round up.
constexpr int round_scaled(int milli, int x) {
    long long num = 2LL * milli * x + 1000;
    long long q = num / 2000;
    if (num % 2000 != 0 && num < 0) --q;
    return int(q);
}

constexpr std::uint32_t pack(int red, int green, int blue) {
    return std::uint32_t(red) << 20 | std::uint32_t(green) << 10 | std::uint32_t(blue);
}

template <typename Entry> constexpr std::array<std::uint32_t, 256> make(Entry entry) {
    std::array<std::uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = entry(i);
    return t;
}

} // namespace yuy2_detail

inline constexpr std::array<std::uint32_t, 256> yuy2_luma_table = yuy2_detail::make([](int y) {
    int k = yuy2_detail::round_scaled(1164, y - 16) + 20;
    return yuy2_detail::pack(k, k, k);
});

inline constexpr std::array<std::uint32_t, 256> yuy2_u_table = yuy2_detail::make([](int u) {
    return yuy2_detail::pack(0, yuy2_detail::round_scaled(-391, u - 128) + 56,
                             yuy2_detail::round_scaled(2018, u - 128) + 288);
});

inline constexpr std::array<std::uint32_t, 256> yuy2_v_table = yuy2_detail::make([](int v) {
    return yuy2_detail::pack(yuy2_detail::round_scaled(1596, v - 128) + 224,
                             yuy2_detail::round_scaled(-813, v - 128) + 128, 0);
});

inline constexpr int yuy2_blue_bias = 308;
inline constexpr int yuy2_green_bias = 204;
inline constexpr int yuy2_red_bias = 244;

// Clamp to 0..255: yuy2_clamp_table[yuy2_clamp_zero + x]. From index yuy2_clamp_zero - 256 the
// table reads 256 zeros, the bytes 0..255, then 256 times 255; the padding reaches further on
// both sides because the blue field minus its bias runs from -277 to 534.
inline constexpr int yuy2_clamp_zero = 512;
inline constexpr int yuy2_clamp_size = 1280;

inline constexpr std::array<std::uint8_t, yuy2_clamp_size> yuy2_clamp_table = [] {
    std::array<std::uint8_t, yuy2_clamp_size> t{};
    for (int i = 0; i < yuy2_clamp_size; ++i) {
        int x = i - yuy2_clamp_zero;
        t[i] = std::uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
    }
    return t;
}();

namespace yuy2_detail {

struct range {
    int low = 1 << 30;
    int high = -(1 << 30);
};

constexpr range field_range(const std::array<std::uint32_t, 256>& t, int shift) {
    range r;
    for (std::uint32_t e : t) {
        int f = int(e >> shift & 1023);
        r.low = f < r.low ? f : r.low;
        r.high = f > r.high ? f : r.high;
    }
    return r;
}

// Each summed field stays inside its 10 bits and, less its bias, inside the clamp table.
constexpr bool sum_fits(int shift, int bias) {
    range a = field_range(yuy2_luma_table, shift), b = field_range(yuy2_u_table, shift),
          c = field_range(yuy2_v_table, shift);
    int low = a.low + b.low + c.low, high = a.high + b.high + c.high;
    return low >= 0 && high < 1024 && low - bias + yuy2_clamp_zero >= 0 &&
           high - bias + yuy2_clamp_zero < yuy2_clamp_size;
}

static_assert(sum_fits(0, yuy2_blue_bias) && sum_fits(10, yuy2_green_bias) && sum_fits(20, yuy2_red_bias));

} // namespace yuy2_detail

} // namespace kolbrin
