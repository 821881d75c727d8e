#pragma once
// The 64-pixel AVX-512 (BW) row kernels behind pixel_rows.h; callable only where the processor
// has AVX-512 F and BW. The SSSE3 kernels' arithmetic on four 128-bit lanes at once;
// each converts the leading pixels of a row in whole steps of 64 and returns how many (pairs for
// YUY2, pixels for YV12).

#include <cstdint>

namespace kolbrin::avx512 {

int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
             const std::uint8_t* v_row, int width);

} // namespace kolbrin::avx512
