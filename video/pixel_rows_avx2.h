#pragma once
// The 32-pixel AVX2 row kernels behind pixel_rows.h; callable only where the processor has AVX2.
// Each converts a whole row of at least 32 pixels (all pairs for YUY2, every pixel with a chroma
// sample of its own for YV12), its last step overlapping the one before when the row is not a
// whole number of steps, and returns how many; a shorter row is left to the caller (0).

#include <cstdint>

namespace kolbrin::avx2 {

int yuy2_row(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
             const std::uint8_t* v_row, int width);
// Two YV12 rows that share their chroma rows, as yv12_row on each.
int yv12_row_pair(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* luma0,
                  const std::uint8_t* luma1, const std::uint8_t* u_row, const std::uint8_t* v_row, int width);

} // namespace kolbrin::avx2
