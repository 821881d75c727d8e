#pragma once
// The 16-pixel SSSE3 row kernels behind pixel_rows.h; callable only where the processor has
// SSSE3. The AVX2 YUY2 arithmetic on one 128-bit lane; each converts the leading pixels
// of a row in whole steps of 16 and returns how many (pairs for YUY2, pixels for YV12).

#include <cstdint>

namespace kolbrin::ssse3 {

int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
             const std::uint8_t* v_row, int width);

} // namespace kolbrin::ssse3
