#pragma once
// The 32-pixel AVX2 row kernels behind pixel_rows.h; callable only where the processor has AVX2.
// Each converts the leading pixels of a row in whole steps of 32 and returns how many (pairs
// for YUY2, pixels for YV12).

#include <cstdint>

namespace kolbrin::avx2 {

int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
             const std::uint8_t* v_row, int width);

} // namespace kolbrin::avx2
