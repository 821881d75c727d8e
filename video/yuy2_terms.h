#pragma once
// The rounded terms of the YUY2 tables as 16-bit lane arithmetic, for the vector converters.
// A pixel is B = clamp(L + BU), G = clamp(L + GU + GV), R = clamp(L + RV) with
//   L = round(1.164 (Y - 16)), BU = round(2.018 (U - 128)), GU = round(-0.391 (U - 128)),
//   RV = round(1.596 (V - 128)), GV = round(-0.813 (V - 128)),
// which is what the tables' fields sum to once their biases are taken off. The constants were
// found by exhaustive search; `value` mirrors the lane operations and the tests hold it to the
// rounded terms for every byte.

#include <cstdint>

namespace kolbrin::yuy2_terms {

// whole * x + ((fraction * x + add) >> shift), on the byte x.
struct split_term {
    std::int16_t whole, fraction, add;
    int shift;
};

// (mulhi_epu16(x * 256, mul) + add) >> shift, or (add - mulhi_epu16(x * 256, mul)) >> shift
// when `negative`, on the byte x.
struct scaled_term {
    std::uint16_t mul;
    std::int16_t add;
    int shift;
    bool negative;
};

inline constexpr split_term luma = {1, 42, -4642, 8};
inline constexpr scaled_term blue_u = {33062, -16499, 6, false};
inline constexpr scaled_term green_u = {6406, 3234, 6, true};
inline constexpr scaled_term red_v = {52297, -26084, 7, false};
inline constexpr scaled_term green_v = {13314, 6688, 6, true};

// The term of the byte x as the lanes compute it; `fits` turns false when an intermediate
// would leave int16.
struct result {
    int value;
    bool fits;
};

constexpr int floor_shift(int v, int shift) {
    return v >= 0 ? v >> shift : -((-v + (1 << shift) - 1) >> shift);
}

constexpr bool in_int16(int v) {
    return v >= -32768 && v <= 32767;
}

constexpr result value(const split_term& t, int x) {
    int inner = t.fraction * x + t.add;
    int whole = t.whole * x;
    int v = whole + floor_shift(inner, t.shift);
    return {v, in_int16(t.fraction * x) && in_int16(inner) && in_int16(whole) && in_int16(v)};
}

constexpr result value(const scaled_term& t, int x) {
    int high = int((std::uint32_t(x) << 8) * t.mul >> 16);
    int sum = t.negative ? t.add - high : t.add + high;
    return {floor_shift(sum, t.shift), in_int16(sum)};
}

} // namespace kolbrin::yuy2_terms
